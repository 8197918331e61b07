#pragma once

// What the fetcher's tests share: requests to the local peers, and a fetch
// waited for.

#include <string>
#include <string_view>

#include "outbound/fetcher.hpp"

namespace outbound::test {

core::AddressSet Blocks(std::string_view list);

// Loopback peers are let through; the rule's own tests are in fetcher_test.cpp.
FetcherOptions AllowingLoopback();

FetchRequest Get(std::string url);

// Submits and waits for the result, bounded.
FetchResult Fetch(Fetcher& fetcher, FetchRequest request);

}  // namespace outbound::test
