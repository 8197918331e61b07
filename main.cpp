#include "dao/init.hpp"
#include "routes.hpp"
#include "web/engine.hpp"
#include "web/mode.hpp"

int main() {
  web::InitMode();
  dao::Init();

  auto engine = web::Engine::Default();
  Register(*engine);
  engine->Run();
  return 0;
}
