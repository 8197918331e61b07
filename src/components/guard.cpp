/*
 * Puts the application guard in front of the link application route when the settings carry its
 * section; otherwise the maker returns null and the set holds no component for it.
 */
#include "components/kinds.hpp"

#include "server/application_guard.hpp"
#include "server/friendship.hpp"

namespace components {

namespace {

class guardComponent final : public Component {
 public:
  explicit guardComponent(const settings::Values& values) : guard_(*values.guard, values.trustedProxies) {}

  void Wire(routes::Wiring& wiring, Services&) override {
    wiring.links.aroundApplication.push_back(server::GuardApplications(guard_));
  }

 private:
  server::ApplicationGuard guard_;
};

std::unique_ptr<Component> makeGuard(const settings::Values& values) {
  // The constructor dereferences values.guard, so this test has to come first.
  if (!values.guard) return nullptr;
  return std::make_unique<guardComponent>(values);
}

}  // namespace

const Kind kGuard{"guard", "guard", makeGuard};

}  // namespace components
