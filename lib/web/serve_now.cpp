/*
 * Runs one request through an Engine on the calling thread and returns its answer, with a private
 * io_context driving the coroutine and Capture keeping the response in place of a connection.
 */
#include "web/serve_now.hpp"

#include <exception>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

namespace web {

namespace {

class Capture final : public Responder {
 public:
  Awaitable<int> Send(Response response) override {
    response_ = std::move(response);
    co_return response_.status;
  }
  Response Take() { return std::move(response_); }

 private:
  Response response_;
};

}  // namespace

Response ServeNow(Engine& engine, Request request) {
  boost::asio::io_context io(1);
  Capture capture;
  std::exception_ptr failure;
  boost::asio::co_spawn(io, engine.Serve(std::move(request), capture),
                        [&failure](std::exception_ptr e) { failure = e; });
  io.run();
  // Rethrown only after run() returns, so the caller gets the coroutine's exception.
  if (failure) std::rethrow_exception(failure);
  return capture.Take();
}

}  // namespace web
