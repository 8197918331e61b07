/*
 * Makes the components whose kinds return one and takes them through the server's life together,
 * in one order, with a single runner for their background work.
 */
#include "components/set.hpp"

namespace components {

Set::Set(std::span<const Kind* const> kinds, const settings::Values& values) {
  for (const Kind* kind : kinds) {
    if (std::unique_ptr<Component> made = kind->make(values)) components_.push_back(std::move(made));
  }
}

void Set::RequireTables() {
  for (const auto& component : components_) component->RequireTables();
}

void Set::Wire(routes::Wiring& wiring) {
  // Lives only for this call: a component may copy pointers out of it, but must not keep a
  // reference to it.
  Services services;
  for (const auto& component : components_) component->Wire(wiring, services);
}

void Set::Start() {
  if (components_.empty()) return;
  runner_.emplace();
  runner_->Start();
  for (const auto& component : components_) component->Start(*runner_);
}

void Set::BeginStop() {
  for (const auto& component : components_) component->BeginStop();
}

void Set::Stop() {
  // Later components may use what earlier ones shared while wiring, so they stop first.
  for (auto it = components_.rbegin(); it != components_.rend(); ++it) (*it)->Stop();
  if (runner_) runner_->Join();
}

}  // namespace components
