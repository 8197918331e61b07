#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ctl/settings_check.hpp"

namespace ctl {

// The URL of /healthz on the operator's port that `admin_listen` names, as a
// client on the same machine reaches it: a wildcard or empty host is asked on
// loopback. nullopt when the address has no valid port.
std::optional<std::string> HealthzUrl(std::string_view adminListen);

// Asks the running server's /healthz on its operator's port: 0 when it
// answers 200, 1 otherwise (the operator's port off, nothing listening, the
// database unreachable), with one line on standard output saying which.
int Health(const Settings& settings);

}  // namespace ctl
