#include "admin_console.hpp"
#include "dao/init.hpp"
#include "dao/server_settings.hpp"
#include "middleware/cors.hpp"
#include "routes.hpp"
#include "utils/readiness.hpp"
#include "web/engine.hpp"
#include "web/mode.hpp"

int main() {
  web::InitMode();
  dao::Init();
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
