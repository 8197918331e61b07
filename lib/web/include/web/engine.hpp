#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/error.hpp"
#include "web/client_address.hpp"
#include "web/context.hpp"
#include "web/coro.hpp"
#include "web/exchange.hpp"
#include "web/handler.hpp"
#include "web/limits.hpp"
#include "web/listener_closing.hpp"
#include "web/message.hpp"
#include "web/mode.hpp"

namespace web {

class Engine;
class Loops;
class RouterGroup;

// One finished request as an engine's observer sees it.
struct RequestDone {
  std::string_view route;  // the registered path; empty when no route matched
  int status = 0;          // the HTTP status of the answer
  int outcome = 0;         // the application's own result code (Context::SetOutcome), 0 when none
  std::chrono::nanoseconds latency{0};
};
using RequestObserver = std::function<void(const RequestDone&)>;

// What a registration function needs of a group's parent: open a group under
// it, and attach handlers to it.
class Route {
 public:
  virtual ~Route() = default;
  virtual RouterGroup& Group(std::string_view relativePath, HandlersChain handlers = {}) = 0;
  virtual Route& Use(HandlersChain handlers) = 0;
};

// A base path, a chain copied from the parent at creation, and the engine the
// routes go into.
class RouterGroup : public Route {
 public:
  RouterGroup& Group(std::string_view relativePath, HandlersChain handlers = {}) override;
  RouterGroup& Use(HandlersChain handlers) override;

  void Handle(std::string_view method, std::string_view relativePath, HandlersChain handlers);
  void POST(std::string_view relativePath, HandlersChain handlers) {
    Handle("POST", relativePath, std::move(handlers));
  }

  const std::string& BasePath() const { return basePath_; }

 protected:
  RouterGroup(Engine& engine, std::string basePath, HandlersChain handlers);

  Engine& engine_;
  std::string basePath_;
  HandlersChain handlers_;
};

class Engine : public RouterGroup {
 public:
  // A bare engine: no global handlers. Its debug lines (the route lines,
  // Run's start-up lines) are printed in debug `mode` only.
  explicit Engine(Mode mode);
  ~Engine() override;
  // An engine with the access log (showing the clients `accessLogClients`
  // names) and recovery attached, in that order; in debug mode prints the
  // start-up warnings.
  static std::unique_ptr<Engine> Default(Mode mode, ClientRule accessLogClients = {});

  Engine& Use(HandlersChain handlers) override;

  // Called once per request that Serve answers, on the request's loop.
  void SetObserver(RequestObserver observer);
  // Whether registering a route prints its debug route line (on by default).
  void PrintRouteLines(bool on);
  // The bounds the transport applies to every connection; set before Listen.
  void SetLimits(const web::Limits& limits);
  const web::Limits& GetLimits() const;
  // The proxies trusted to name the client a request's memory is charged to
  // (none: the peer); set before Listen.
  void SetTrustedProxies(std::optional<core::AddressSet> trusted);

  // Dispatches one request: routing, redirect, chain, not-found. The answer
  // goes out through `responder` while the chain still runs (see
  // Context::Next); the coroutine ends when it has been sent or dropped. The
  // request's state lives in this coroutine's frame.
  Awaitable<void> Serve(web::Request request, Responder& responder);

  // Raises the descriptor limit (RaiseDescriptorLimit), listens on ":" and
  // `port` (":8080" without one) on all interfaces, on `loops`, and
  // serves until SIGTERM or SIGINT and the drain that
  // follows (Loops::ServeUntilStopped). Returns the exit status: 0 after a
  // clean stop, 1 when listening failed (the "[ERROR]" line with the
  // failure's text is on standard error in every run mode). `listening`
  // runs once the port is bound, before serving begins.
  int Run(Loops& loops, const std::optional<std::string>& port, const std::function<void()>& listening = {});

  // Binds "host:port" (an empty host: every interface; port 0: any free
  // one, reported through boundPort) and serves this engine's routes on
  // it, on the shared loops. An engine may listen on several addresses, and
  // several engines on the same loops (an operator's port beside the
  // public one); they all stop with the loops, when the stop begins or, with
  // kAfterDrain, once the drain has ended.
  core::Error Listen(Loops& loops, std::string_view address, std::uint16_t* boundPort = nullptr,
                     ListenerClosing closing = ListenerClosing::kAtStop);

 private:
  friend class RouterGroup;
  void AddRoute(std::string_view method, std::string path, HandlersChain handlers);

  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::deque<std::unique_ptr<RouterGroup>> groups_;
};

}  // namespace web
