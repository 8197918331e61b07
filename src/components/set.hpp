#pragma once

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "components/component.hpp"

namespace components {

// The components whose sections the settings turn on, made in the order of
// `kinds`; each step runs over them in that order, the stops in reverse. Their
// background work shares one runner, made only when there is a component.
class Set {
 public:
  Set(std::span<const Kind* const> kinds, const settings::Values& values);

  void RequireTables();
  // Fills `wiring`, which must outlive the set.
  void Wire(routes::Wiring& wiring);
  void Start();
  void BeginStop();
  // Tells each to end, then waits for the background work.
  void Stop();

 private:
  // Declared first, so destroyed last: the components' timers and wake-ups
  // live on its loop.
  std::optional<background::Runner> runner_;
  std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace components
