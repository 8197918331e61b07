#include "background/runner.hpp"

#include <exception>

#include "core/exit_diagnostic.hpp"

namespace background {

Runner::Runner(std::size_t workers) : keepRunning_(loop_.get_executor()), workers_(workers) {}

Runner::~Runner() { Join(); }

void Runner::Start() {
  thread_ = std::thread([this] { loop_.run(); });
}

void Runner::Spawn(core::Awaitable<void> work) {
  boost::asio::co_spawn(loop_, std::move(work), [](std::exception_ptr failure) {
    // Background work reports its failures itself; an escaped exception is a fault.
    if (failure) std::rethrow_exception(failure);
  });
}

void Runner::Join() {
  keepRunning_.reset();
  if (thread_.joinable()) {
    thread_.join();
  } else {
    loop_.run();  // never started: what was spawned still ends here
  }
  workers_.join();
}

}  // namespace background
