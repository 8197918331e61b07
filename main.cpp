#include "dao/init.hpp"
#include "routes.hpp"
#include "web/engine.hpp"
#include "web/loops.hpp"
#include "web/mode.hpp"

int main() {
  web::InitMode();
  dao::Init();

  auto engine = web::Engine::Default();
  Register(*engine);
  web::Loops loops;  // one event loop per core, each on a thread of its own
  const int status = engine->Run(loops);
  // Here the loops are drained and idle but still running: whatever lives on
  // them (the database pool, once its connections belong to loops) is to be
  // closed at this point (loops.RunOnEach runs a step on each loop's own
  // thread), before `loops` ends them and before the static destructors run.
  return status;
}
