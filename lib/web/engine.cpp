#include "web/engine.hpp"

#include <chrono>
#include <exception>
#include <optional>

#include "core/exit_diagnostic.hpp"
#include "logging/logging.hpp"
#include "web/environment.hpp"
#include "web/listener.hpp"
#include "web/logger.hpp"
#include "web/loops.hpp"
#include "web/mode.hpp"
#include "web/path.hpp"
#include "web/recovery.hpp"
#include "web/route_table.hpp"

namespace web {

namespace {

[[noreturn]] void StartupError(const std::string& text) { core::ExitWithDiagnostic(text); }

// Copies the first chain, because the group needs it again for its next routes, and moves the
// second. The sum is what counts: with kMaxHandlers at 62, a group of 60 accepts a route with 2
// handlers but not one with 3.
HandlersChain Combine(const HandlersChain& first, HandlersChain second, std::string_view where) {
  const std::size_t total = first.size() + second.size();
  if (total > kMaxHandlers) {
    StartupError(fmt::format("web: {}: {} handlers, at most {} are allowed", where, total, kMaxHandlers));
  }
  HandlersChain out;
  out.reserve(total);
  out.insert(out.end(), first.begin(), first.end());
  out.insert(out.end(), std::make_move_iterator(second.begin()), std::make_move_iterator(second.end()));
  return out;
}

Response BadRequest() {
  Response response;
  response.status = 400;
  response.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
  response.body = "400 Bad Request";
  response.closeConnection = true;
  return response;
}

// A GET gets 301. Other methods get 307, which makes the client repeat the same method and body,
// where a 301 would let it switch to GET.
Response Redirect(const Context& c) {
  Response redirect;
  redirect.status = c.Method() == "GET" ? 301 : 307;
  redirect.headers.emplace_back("Location",
                                RedirectLocation(c.Path(), c.GetHeader("X-Forwarded-Prefix"), c.RawQuery()));
  return redirect;
}

Response InternalError() {
  Response response;
  response.status = 500;
  response.closeConnection = true;
  return response;
}

}  // namespace

struct Engine::Impl {
  Mode mode = Mode::Debug;
  MethodTables tables;
  HandlersChain noRoute;
  RequestObserver observer;
  bool printRouteLines = true;
  Limits limits;
  std::optional<core::AddressSet> trustedProxies;
};

// Groups ---------------------------------------------------------------------

RouterGroup::RouterGroup(Engine& engine, std::string basePath, HandlersChain handlers)
    : engine_(engine), basePath_(std::move(basePath)), handlers_(std::move(handlers)) {}

RouterGroup& RouterGroup::Group(std::string_view relativePath, HandlersChain handlers) {
  std::string basePath = JoinPaths(basePath_, relativePath);
  // The child gets a copy of the chain as it is now, so handlers added to the parent later do not
  // reach it.
  HandlersChain chain = Combine(handlers_, std::move(handlers), "group " + basePath);
  // The engine owns the group through a pointer, so the returned reference stays valid as more
  // groups are added. The constructor is protected, which rules out make_unique.
  engine_.groups_.push_back(
      std::unique_ptr<RouterGroup>(new RouterGroup(engine_, std::move(basePath), std::move(chain))));
  return *engine_.groups_.back();
}

RouterGroup& RouterGroup::Use(HandlersChain handlers) {
  // Affects only routes and groups created from here on; routes already registered keep the chain
  // they were stored with.
  handlers_ = Combine(handlers_, std::move(handlers), "group " + basePath_);
  return *this;
}

void RouterGroup::Handle(std::string_view method, std::string_view relativePath, HandlersChain handlers) {
  std::string path = JoinPaths(basePath_, relativePath);
  // Combine needs the path for its error text, so this has to come before the path is moved into
  // AddRoute.
  HandlersChain chain = Combine(handlers_, std::move(handlers), std::string(method) + " " + path);
  engine_.AddRoute(method, std::move(path), std::move(chain));
}

// Engine ---------------------------------------------------------------------

Engine::Engine(Mode mode) : RouterGroup(*this, "/", {}), impl_(std::make_unique<Impl>()) { impl_->mode = mode; }

Engine::~Engine() = default;

std::unique_ptr<Engine> Engine::Default(Mode mode, ClientRule accessLogClients) {
  DebugPrint(mode, "[WARNING] Engine created with the access log and recovery handlers already attached.");
  DebugPrint(mode,
             "[WARNING] Running in debug mode. For production, switch to release mode:\n"
             " - in the environment:\texport BRINDLET_MODE=release\n"
             " - in code:\tweb::SetMode(web::Mode::Release)");
  auto engine = std::make_unique<Engine>(mode);
  engine->Use({Logger(std::move(accessLogClients)), Recovery(mode)});
  return engine;
}

Engine& Engine::Use(HandlersChain handlers) {
  RouterGroup::Use(std::move(handlers));
  // Lets unmatched requests pass the global handlers too. Unlike a registered route, this chain
  // always has the latest set.
  impl_->noRoute = handlers_;
  return *this;
}

void Engine::AddRoute(std::string_view method, std::string path, HandlersChain handlers) {
  if (method.empty() || path.empty() || path.front() != '/') {
    StartupError(fmt::format("web: cannot register route \"{}\" \"{}\"", method, path));
  }
  if (handlers.empty()) StartupError(fmt::format("web: route {} {} has no handler", method, path));
  if (impl_->printRouteLines) {
    DebugPrint(impl_->mode, fmt::format("{:<6} {:<25} --> {} ({} handlers)\n", method, path, handlers.back().Name(),
                                        handlers.size()));
  }
  if (!impl_->tables.ForMethod(method).Add(path, std::move(handlers))) {
    StartupError(fmt::format("web: route {} {} is registered twice", method, path));
  }
}

void Engine::SetLimits(const web::Limits& limits) { impl_->limits = limits; }
const web::Limits& Engine::GetLimits() const { return impl_->limits; }
void Engine::SetTrustedProxies(std::optional<core::AddressSet> trusted) { impl_->trustedProxies = std::move(trusted); }

Awaitable<void> Engine::Serve(web::Request request, Responder& responder) {
  // The clock is read only for an observer.
  const auto start = impl_->observer ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
  bool matched = false;
  Context c;
  c.Reset(std::move(request), nullptr, 200);
  c.SetResponder(&responder);
  std::optional<Response> direct;  // an answer that runs no chain
  bool failed = false;
  try {
    const RouteTable* table = c.PathValid() ? impl_->tables.Find(c.Method()) : nullptr;
    const HandlersChain* chain = table != nullptr ? table->Find(c.Path()) : nullptr;
    matched = chain != nullptr;
    if (!c.PathValid()) {
      direct = BadRequest();
    } else if (chain != nullptr) {
      c.Start(chain, 200);
      c.MarkRouteMatched();
      co_await c.Next();
    } else if (table != nullptr && c.Method() != "CONNECT" && c.Path() != "/" &&
               table->HasTrailingSlashVariant(c.Path())) {
      direct = Redirect(c);
    } else {
      c.Start(&impl_->noRoute, 404, true);
      co_await c.Next();
    }
    if (!direct && !c.Sent()) co_await c.SendAnswer();
  } catch (const std::exception& e) {
    // Only reached when no recovery handler is in the chain.
    logging::Printf("web: handler failed: {}", e.what());
    failed = true;
  } catch (...) {
    logging::Print("web: handler failed");
    failed = true;
  }
  if (failed && !c.Sent()) direct = InternalError();
  int status = direct ? direct->status : c.StatusCode();
  if (direct) {
    try {
      status = co_await responder.Send(std::move(*direct));
    } catch (...) {
      // The peer is gone; the transport closes the connection.
    }
  }
  if (impl_->observer) {
    const auto latency = std::chrono::steady_clock::now() - start;
    impl_->observer(RequestDone{matched ? c.Path() : std::string_view{}, status, c.Outcome(),
                                std::chrono::duration_cast<std::chrono::nanoseconds>(latency)});
  }
}

void Engine::SetObserver(RequestObserver observer) { impl_->observer = std::move(observer); }

void Engine::PrintRouteLines(bool on) { impl_->printRouteLines = on; }

int Engine::Run(Loops& loops, const std::optional<std::string>& port, const std::function<void()>& listening) {
  const Mode mode = impl_->mode;
  const std::string address = ListeningAddress(port);
  if (port) {
    DebugPrint(mode, fmt::format("Environment variable PORT=\"{}\"", *port));
  } else {
    DebugPrint(mode, "Environment variable PORT is undefined. Using port :8080 by default");
  }
  DebugPrint(mode, fmt::format("Listening and serving HTTP on {}", address));
  RaiseDescriptorLimit();
  if (const core::Error failure = Listen(loops, address)) {
    PrintError(mode, failure.Message());
    return 1;
  }
  if (listening) listening();
  return loops.ServeUntilStopped();
}

core::Error Engine::Listen(Loops& loops, std::string_view address, std::uint16_t* boundPort, ListenerClosing closing) {
  // The callback captures this, so the engine must outlive the serving. The web:: is needed
  // because the member Listen hides the free function.
  return web::Listen(
      loops, address, [this](Request request, Responder& responder) { return Serve(std::move(request), responder); },
      impl_->limits, impl_->trustedProxies, boundPort, closing);
}

}  // namespace web
