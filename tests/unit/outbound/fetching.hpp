#pragma once

// What the outbound tests share: requests to the local peers, a fetch
// waited for, and a bare listening socket.

#include <netinet/in.h>

#include <string>
#include <string_view>

#include "outbound/fetcher.hpp"

namespace outbound::test {

core::AddressSet Blocks(std::string_view list);

// Loopback peers are let through; the rule's own tests are in fetcher_test.cpp.
FetcherOptions AllowingLoopback();

FetchRequest Get(std::string url);

// A TCP socket on `ip` (IPv4) listening with `backlog`, and the address it
// took (its port chosen by the kernel).
int ListeningSocket(const char* ip, int backlog, sockaddr_in& address);

// Submits and waits for the result, bounded.
FetchResult Fetch(Fetcher& fetcher, FetchRequest request);

}  // namespace outbound::test
