#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "web/mode.hpp"

namespace web {

// The platform's options as the process environment gives them. The platform
// itself reads none of them: a program's entry point calls these and hands
// the values to what takes them.

// BRINDLET_MODE: empty or missing is debug, "release", "test"; any other
// value ends the process with status 2 and a message naming it.
Mode ModeFromEnvironment();

// PORT, unchanged, when it is set and not empty (Engine::Run listens on
// ":8080" without one).
std::optional<std::string> PortFromEnvironment();

// The address Engine::Run listens on for `port`: ":" and the port, ":8080"
// without one.
std::string ListeningAddress(const std::optional<std::string>& port);

// BRINDLET_THREADS when set and not empty: a whole number from 1 to
// kMaxLoops; anything else ends the process with status 2 and a message.
std::optional<std::size_t> ThreadsFromEnvironment();

}  // namespace web
