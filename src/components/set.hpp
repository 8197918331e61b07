#pragma once

#include <memory>
#include <span>
#include <vector>

#include "components/component.hpp"

namespace components {

// The components whose sections the settings turn on, made in the order of
// `kinds`; each step runs over them in that order, the stops in reverse.
class Set {
 public:
  Set(std::span<const Kind* const> kinds, const settings::Values& values);

  void RequireTables();
  // Fills `wiring`, which must outlive the set.
  void Wire(routes::Wiring& wiring);
  void Start();
  void BeginStop();
  void Stop();

 private:
  std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace components
