#include "dao/guard_settings.hpp"
#include "dao/init.hpp"
#include "routes.hpp"
#include "server/application_guard.hpp"
#include "web/client_address.hpp"
#include "web/engine.hpp"
#include "web/mode.hpp"

int main() {
  web::InitMode();
  web::SetTrustedProxies(dao::LoadTrustedProxies());
  server::SetApplicationGuard(dao::LoadGuardSettings());
  dao::Init();

  auto engine = web::Engine::Default();
  Register(*engine);
  engine->Run();
  return 0;
}
