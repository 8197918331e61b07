#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/error.hpp"
#include "web/client_address.hpp"
#include "web/exchange.hpp"
#include "web/limits.hpp"
#include "web/listener_closing.hpp"

namespace web {

class Loops;

// Binds and listens on "host:port" (an empty host: every interface, IPv6 and
// IPv4 on one socket where possible; port 0: any free one, reported through
// boundPort) and accepts on every loop of `loops`: one listening socket that
// the loops share, each connection served by `service` as a coroutine on the
// loop that accepted it, under `limits`. Accepting ends when the loops stop,
// or, with kAfterDrain, once their drain has ended. The listener's requests
// share one memory budget (Limits' bound and share), their clients named by
// `trustedProxies` once a head is read.
core::Error Listen(Loops& loops, std::string_view address, Service service, const Limits& limits,
                   std::optional<core::AddressSet> trustedProxies = std::nullopt, std::uint16_t* boundPort = nullptr,
                   ListenerClosing closing = ListenerClosing::kAtStop);

}  // namespace web
