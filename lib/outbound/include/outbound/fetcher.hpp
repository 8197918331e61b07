#pragma once

// Outbound HTTP on a worker thread of its own, with libcurl's multi
// interface: callers hand a request over and get the result in a callback,
// so nothing that submits ever waits on the network.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "outbound/address_rule.hpp"
#include "outbound/fetch.hpp"

namespace outbound {

struct FetcherOptions {
  std::size_t maxInFlight = 4;  // requests beyond it wait their turn, in order (0 counts as 1)
  AddressRule addressRule;      // applied to every connection, redirects included
  std::string caFile;           // trusted authorities; empty: the system's
};

class Fetcher {
 public:
  // Runs once per result, on the worker thread (or, after Stop(), on the
  // submitting thread). It must be quick, must not throw and must not call
  // Stop() or destroy the fetcher; it may submit.
  using Completion = std::function<void(FetchResult)>;

  explicit Fetcher(FetcherOptions options);
  ~Fetcher();  // stops

  Fetcher(const Fetcher&) = delete;
  Fetcher& operator=(const Fetcher&) = delete;

  // Safe from any thread, completions included.
  void Submit(FetchRequest request, Completion done);

  // Ends every request in flight or waiting (each completed as kStopped)
  // and the worker thread; returns when they are done. Idempotent.
  void Stop();

 private:
  class Worker;
  std::unique_ptr<Worker> worker_;
};

}  // namespace outbound
