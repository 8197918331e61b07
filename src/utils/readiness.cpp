#include "utils/readiness.hpp"

#include <atomic>

namespace utils {

namespace {

std::atomic<Readiness> current{Readiness::Starting};

}  // namespace

void SetReadiness(Readiness state) { current.store(state); }

Readiness CurrentReadiness() { return current.load(); }

std::string_view ReadinessName(Readiness state) {
  switch (state) {
    case Readiness::Ready:
      return "ready";
    case Readiness::Stopping:
      return "stopping";
    case Readiness::Starting:
      break;
  }
  return "starting";
}

}  // namespace utils
