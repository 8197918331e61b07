#include "web/engine.hpp"

#include <cstdlib>
#include <exception>

#include "logging/logging.hpp"
#include "web/logger.hpp"
#include "web/mode.hpp"
#include "web/path.hpp"
#include "web/recovery.hpp"
#include "web/route_table.hpp"
#include "web/server.hpp"

namespace web {

namespace {

[[noreturn]] void StartupError(const std::string& text) {
  logging::WriteAll(2, text + "\n");
  std::exit(2);
}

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

Response InternalError() {
  Response response;
  response.status = 500;
  response.closeConnection = true;
  return response;
}

}  // namespace

struct Engine::Impl {
  MethodTables tables;
  HandlersChain noRoute;
  Limits limits;
  std::unique_ptr<Listener> listener;
};

// Groups ---------------------------------------------------------------------

RouterGroup::RouterGroup(Engine& engine, std::string basePath, HandlersChain handlers)
    : engine_(engine), basePath_(std::move(basePath)), handlers_(std::move(handlers)) {}

RouterGroup& RouterGroup::Group(std::string_view relativePath, HandlersChain handlers) {
  std::string basePath = JoinPaths(basePath_, relativePath);
  HandlersChain chain = Combine(handlers_, std::move(handlers), "group " + basePath);
  engine_.groups_.push_back(
      std::unique_ptr<RouterGroup>(new RouterGroup(engine_, std::move(basePath), std::move(chain))));
  return *engine_.groups_.back();
}

RouterGroup& RouterGroup::Use(HandlersChain handlers) {
  handlers_ = Combine(handlers_, std::move(handlers), "group " + basePath_);
  return *this;
}

void RouterGroup::Handle(std::string_view method, std::string_view relativePath, HandlersChain handlers) {
  std::string path = JoinPaths(basePath_, relativePath);
  HandlersChain chain = Combine(handlers_, std::move(handlers), std::string(method) + " " + path);
  engine_.AddRoute(method, std::move(path), std::move(chain));
}

// Engine ---------------------------------------------------------------------

Engine::Engine() : RouterGroup(*this, "/", {}), impl_(std::make_unique<Impl>()) {}

Engine::~Engine() = default;

std::unique_ptr<Engine> Engine::Default() {
  DebugPrint("[WARNING] Engine created with the access log and recovery handlers already attached.");
  DebugPrint(
      "[WARNING] Running in debug mode. For production, switch to release mode:\n"
      " - in the environment:\texport BRINDLET_MODE=release\n"
      " - in code:\tweb::SetMode(web::Mode::Release)");
  auto engine = std::make_unique<Engine>();
  engine->Use({Logger(), Recovery()});
  return engine;
}

Engine& Engine::Use(HandlersChain handlers) {
  RouterGroup::Use(std::move(handlers));
  impl_->noRoute = handlers_;
  return *this;
}

void Engine::AddRoute(std::string_view method, std::string path, HandlersChain handlers) {
  if (method.empty() || path.empty() || path.front() != '/') {
    StartupError(fmt::format("web: cannot register route \"{}\" \"{}\"", method, path));
  }
  if (handlers.empty()) StartupError(fmt::format("web: route {} {} has no handler", method, path));
  DebugPrint(fmt::format("{:<6} {:<25} --> {} ({} handlers)\n", method, path, handlers.back().Name(),
                         handlers.size()));
  if (!impl_->tables.ForMethod(method).Add(path, std::move(handlers))) {
    StartupError(fmt::format("web: route {} {} is registered twice", method, path));
  }
}

void Engine::SetLimits(const web::Limits& limits) { impl_->limits = limits; }
const web::Limits& Engine::GetLimits() const { return impl_->limits; }

Response Engine::Serve(web::Request request) {
  thread_local Context c;
  c.Reset(std::move(request), nullptr, 200);
  if (!c.PathValid()) return BadRequest();
  try {
    const RouteTable* table = impl_->tables.Find(c.Method());
    if (table != nullptr) {
      if (const HandlersChain* chain = table->Find(c.Path())) {
        c.Start(chain, 200);
        c.Next();
        return c.TakeResponse();
      }
      if (c.Method() != "CONNECT" && c.Path() != "/" && table->HasTrailingSlashVariant(c.Path())) {
        Response redirect;
        redirect.status = c.Method() == "GET" ? 301 : 307;
        redirect.headers.emplace_back(
            "Location", RedirectLocation(c.Path(), c.GetHeader("X-Forwarded-Prefix"), c.RawQuery()));
        return redirect;
      }
    }
    c.Start(&impl_->noRoute, 404);
    c.Next();
    if (!c.Written() && c.StatusCode() == 404) {
      c.SetHeader("Content-Type", "text/plain");
      c.WriteString("404 page not found");
    }
    return c.TakeResponse();
  } catch (const std::exception& e) {
    // Only reached when no recovery handler is in the chain.
    logging::Printf("web: handler failed: {}", e.what());
  } catch (...) {
    logging::Print("web: handler failed");
  }
  return InternalError();
}

std::string Engine::Run() {
  const char* port = std::getenv("PORT");
  std::string address;
  if (port != nullptr && *port != '\0') {
    address = std::string(":") + port;
    DebugPrint(fmt::format("Environment variable PORT=\"{}\"", port));
  } else {
    address = ":8080";
    DebugPrint("Environment variable PORT is undefined. Using port :8080 by default");
  }
  return Run(address);
}

std::string Engine::Run(std::string_view address) {
  DebugPrint(fmt::format("Listening and serving HTTP on {}", address));
  std::string failure = Listen(address);
  if (failure.empty()) failure = ServeForever();
  DebugPrintError(failure);
  return failure;
}

std::string Engine::Listen(std::string_view address, std::uint16_t* boundPort) {
  auto listener = std::make_unique<Listener>(*this);
  std::string failure = listener->Open(address);
  if (!failure.empty()) return failure;
  if (boundPort != nullptr) *boundPort = listener->Port();
  impl_->listener = std::move(listener);
  return {};
}

std::string Engine::ServeForever() {
  if (!impl_->listener) return "web: ServeForever called before Listen";
  return impl_->listener->AcceptLoop();
}

}  // namespace web
