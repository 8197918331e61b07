#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "web/context.hpp"
#include "web/handler.hpp"
#include "web/limits.hpp"
#include "web/message.hpp"

namespace web {

class Engine;
class RouterGroup;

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
  // A bare engine: no global handlers.
  Engine();
  ~Engine() override;
  // An engine with the access log and recovery attached, in that order; in
  // debug mode prints the start-up warnings.
  static std::unique_ptr<Engine> Default();

  Engine& Use(HandlersChain handlers) override;

  // The bounds the transport applies to every connection; set before Listen.
  void SetLimits(const web::Limits& limits);
  const web::Limits& GetLimits() const;

  // Dispatches one request in-process: routing, redirect, chain, not-found.
  Response Serve(web::Request request);

  // Listens on ":$PORT" (":8080" when unset or empty) on all interfaces and
  // serves until listening fails; returns the failure's text.
  std::string Run();
  std::string Run(std::string_view address);

  // The two halves of Run. Listen binds "host:port" (an empty host: every
  // interface; port 0: any free one, reported through boundPort) and returns
  // the failure's text, empty on success. ServeForever accepts connections,
  // each on a thread of its own, until accepting fails, and returns why.
  std::string Listen(std::string_view address, std::uint16_t* boundPort = nullptr);
  std::string ServeForever();

 private:
  friend class RouterGroup;
  void AddRoute(std::string_view method, std::string path, HandlersChain handlers);

  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::deque<std::unique_ptr<RouterGroup>> groups_;
};

}  // namespace web
