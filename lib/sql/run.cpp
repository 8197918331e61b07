/*
 * Keeps a stack, per thread, of the event loops used by blocking calls, so that other code can
 * tell whether a context is one of them.
 */
#include "sql/run.hpp"

#include <algorithm>
#include <vector>

namespace sql::detail {

namespace {

// Blocking-form loops running on this thread, innermost last.
thread_local std::vector<boost::asio::io_context*> running;

boost::asio::io_context& ThreadLoop() {
  thread_local boost::asio::io_context loop(1);
  return loop;
}

}  // namespace

BlockingScope::BlockingScope() {
  if (running.empty()) {
    loop_ = &ThreadLoop();
  } else {
    // The thread's own loop is already in use further out, so a nested scope gets a separate one.
    nested_ = std::make_unique<boost::asio::io_context>(1);
    loop_ = nested_.get();
  }
  running.push_back(loop_);
}

// Pops whatever is last, so scopes must end in reverse order, on the thread that created them.
BlockingScope::~BlockingScope() { running.pop_back(); }

bool IsBlocking(const boost::asio::execution_context& context) {
  return std::find(running.begin(), running.end(), &context) != running.end();
}

boost::asio::io_context* CurrentBlockingLoop() { return running.empty() ? nullptr : running.back(); }

}  // namespace sql::detail
