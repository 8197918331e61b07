/*
 * Builds the requests, options and sockets the fetcher tests start from, and turns the fetcher's
 * callback into a plain return value. Failures in here are recorded as failures of the running
 * test, so the callers don't check for them.
 */
#include "fetching.hpp"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <utility>

namespace outbound::test {

int ListeningSocket(const char* ip, int backlog, sockaddr_in& address) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  address = {};
  address.sin_family = AF_INET;
  inet_pton(AF_INET, ip, &address.sin_addr);
  socklen_t length = sizeof address;
  EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
  EXPECT_EQ(listen(listener, backlog), 0);
  // Bound with port 0, so the real port is known only after reading the address back.
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  return listener;
}

core::AddressSet Blocks(std::string_view list) {
  core::AddressSet set;
  EXPECT_TRUE(core::AddressSet::Parse(list, set)) << list;
  return set;
}

FetcherOptions AllowingLoopback() {
  FetcherOptions options;
  options.addressRule.allowAll = true;
  return options;
}

FetchRequest Get(std::string url) {
  FetchRequest request;
  request.url = std::move(url);
  return request;
}

FetchResult Fetch(Fetcher& fetcher, FetchRequest request) {
  // Shared with the callback, so a result that comes after the wait has given up still has a live
  // promise to set.
  auto done = std::make_shared<std::promise<FetchResult>>();
  std::future<FetchResult> result = done->get_future();
  fetcher.Submit(std::move(request), [done](FetchResult r) { done->set_value(std::move(r)); });
  if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ADD_FAILURE() << "no result";
    return {};
  }
  return result.get();
}

}  // namespace outbound::test
