#pragma once

#include <string>
#include <string_view>

namespace utils {

// Where the process is in its life, as the operator's /readyz reports it.
enum class Readiness { Starting, Ready, Stopping };

// Safe from any thread: start-up sets Ready once listening, the graceful
// stop sets Stopping when the drain begins. Both are passed on to systemd,
// in one message with `status` as its STATUS= line when there is one.
void SetReadiness(Readiness state, std::string_view status = {});

// What systemd shows of a serving server: where it listens. `operatorAddress`
// empty: no operator's console.
std::string ServingStatus(std::string_view publicAddress, std::string_view operatorAddress);

// What it shows once the drain has begun.
inline constexpr std::string_view kStoppingStatus = "stopping: finishing the requests in flight";
Readiness CurrentReadiness();

// "starting", "ready", "stopping".
std::string_view ReadinessName(Readiness state);

}  // namespace utils
