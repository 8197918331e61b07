#include "admin_console.hpp"
#include "dao/guard_settings.hpp"
#include "dao/init.hpp"
#include "dao/server_settings.hpp"
#include "logging/logging.hpp"
#include "middleware/cors.hpp"
#include "middleware/permission.hpp"
#include "routes.hpp"
#include "server/application_guard.hpp"
#include "utils/readiness.hpp"
#include "web/client_address.hpp"
#include "web/engine.hpp"
#include "web/mode.hpp"

namespace {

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
  web::InitMode();
  web::SetTrustedProxies(dao::LoadTrustedProxies());
  server::SetApplicationGuard(dao::LoadGuardSettings());
  dao::Init();
  setUpAdminGate();
  const dao::serverStruct server = dao::LoadServerSettings();
  AttachDatabaseMetrics();

  auto engine = web::Engine::Default();
  if (!server.CorsOrigins.empty()) engine->Use({middleware::Cors(middleware::ParseOrigins(server.CorsOrigins))});
  Register(*engine);
  AttachMetrics(*engine, "public");
  if (!server.AdminListen.empty()) StartOperatorListener(server.AdminListen);
  utils::SetReadiness(utils::Readiness::Ready);
  engine->Run();
  return 0;
}
