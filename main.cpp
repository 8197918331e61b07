#include <chrono>

#include "dao/init.hpp"
#include "dao/server_limits.hpp"
#include "routes.hpp"
#include "web/engine.hpp"
#include "web/limits.hpp"
#include "web/mode.hpp"

namespace {

web::Limits limitsFrom(const dao::ServerLimits& s) {
  web::Limits limits;
  limits.headerTimeout = std::chrono::seconds(s.HeaderTimeout);
  limits.bodyTimeout = std::chrono::seconds(s.BodyTimeout);
  limits.idleTimeout = std::chrono::seconds(s.IdleTimeout);
  limits.sendTimeout = std::chrono::seconds(s.SendTimeout);
  limits.maxBody = static_cast<std::uint64_t>(s.MaxBody);
  limits.maxHeaders = static_cast<std::size_t>(s.MaxHeaders);
  limits.maxRequestMemory = static_cast<std::uint64_t>(s.MaxRequestMemory);
  return limits;
}

}  // namespace

int main() {
  web::InitMode();
  dao::Init();
  const web::Limits limits = limitsFrom(dao::LoadServerLimits());

  auto engine = web::Engine::Default();
  engine->SetLimits(limits);
  Register(*engine);
  engine->Run();
  return 0;
}
