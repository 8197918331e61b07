#include <chrono>

#include "admin_console.hpp"
#include "dao/guard_settings.hpp"
#include "dao/init.hpp"
#include "dao/server_limits.hpp"
#include "dao/server_settings.hpp"
#include "logging/logging.hpp"
#include "logging/writer.hpp"
#include "middleware/cors.hpp"
#include "middleware/permission.hpp"
#include "routes.hpp"
#include "server/application_guard.hpp"
#include "utils/readiness.hpp"
#include "web/client_address.hpp"
#include "web/engine.hpp"
#include "web/limits.hpp"
#include "web/loops.hpp"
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

// Hands the administrator's credential from the settings to the gate; the
// gates built by Register take it from there.
void setUpAdminGate() {
  const std::string digest = dao::AdminTokenSha256();
  if (digest.empty()) {
    logging::Print("No administrator token set ([admin] token_sha256): every administrator route refuses");
  } else if (!middleware::SetAdminTokenSha256(digest)) {
    logging::Print("[admin] token_sha256 is not 64 lowercase hex digits: every administrator route refuses");
  }
}

}  // namespace

int main() {
  web::HoldStopSignals();
  logging::StartWriter();  // after the signals are held: its thread never takes them
  web::InitMode();
  web::SetTrustedProxies(dao::LoadTrustedProxies());
  server::SetApplicationGuard(dao::LoadGuardSettings());
  dao::Init();
  setUpAdminGate();
  const dao::serverStruct server = dao::LoadServerSettings();
  AttachDatabaseMetrics();
  AttachLogMetrics();

  const web::Limits limits = limitsFrom(dao::LoadServerLimits());

  auto engine = web::Engine::Default();
  engine->SetLimits(limits);
  if (!server.CorsOrigins.empty()) engine->Use({middleware::Cors(middleware::ParseOrigins(server.CorsOrigins))});
  Register(*engine);
  AttachMetrics(*engine, "public");
  web::Loops loops;  // one event loop per core, each on a thread of its own
  AttachConnectionMetrics(loops);
  if (!server.AdminListen.empty()) StartOperatorListener(loops, server.AdminListen, limits);
  loops.OnStop([] { utils::SetReadiness(utils::Readiness::Stopping); });
  const int status = engine->Run(loops, [] { utils::SetReadiness(utils::Readiness::Ready); });
  // The pool's connections are registered on the loops: closed once the
  // loops have ended, before they are destroyed and the static destructors run.
  loops.Join();
  dao::DB.Close();
  return status;
}
