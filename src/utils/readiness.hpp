#pragma once

#include <string_view>

namespace utils {

// Where the process is in its life, as the operator's /readyz reports it.
enum class Readiness { Starting, Ready, Stopping };

// Safe from any thread: start-up sets Ready once listening, the graceful
// stop sets Stopping when the drain begins. Both are passed on to systemd.
void SetReadiness(Readiness state);
Readiness CurrentReadiness();

// "starting", "ready", "stopping".
std::string_view ReadinessName(Readiness state);

}  // namespace utils
