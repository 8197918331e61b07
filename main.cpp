#include <memory>
#include <optional>
#include <string>

#include <unistd.h>

#include "components/kinds.hpp"
#include "components/set.hpp"
#include "dao/init.hpp"
#include "logging/logging.hpp"
#include "logging/writer.hpp"
#include "middleware/cors.hpp"
#include "middleware/permission.hpp"
#include "routes.hpp"
#include "routes/groups.hpp"
#include "routes/operator_engine.hpp"
#include "routes/operator_metrics.hpp"
#include "settings/startup.hpp"
#include "utils/readiness.hpp"
#include "web/client_address.hpp"
#include "web/engine.hpp"
#include "web/environment.hpp"
#include "web/limits.hpp"
#include "web/loops.hpp"
#include "web/mode.hpp"

namespace {

// The opt-in features, each on with its settings section. Their parts run
// in this order (the stops in reverse): what one hands on reaches those after it.
constexpr const components::Kind* kComponents[] = {&components::kGuard,  &components::kNotify, &components::kLinks,
                                                   &components::kPublic, &components::kFeeds,  &components::kAvatars};

// The operator's engine listening on `address` on the shared loops, serving
// on through a stop until the drain of the public port has ended; one line
// names the address. None when it cannot listen (the failure is logged).
std::unique_ptr<web::Engine> startOperatorListener(web::Mode mode, web::Loops& loops, const std::string& address,
                                                   const web::ClientRule& accessLogClients,
                                                   const routes::Wiring& wiring, const web::Limits& limits) {
  auto engine = routes::BuildOperatorEngine(mode, accessLogClients, wiring);
  routes::AttachMetrics(*engine, "operator");
  // A bound of its own, as large as the public port's, whatever that one
  // holds: its health, metrics and console answer under attack, and its
  // long answers (the export) fit.
  web::Limits operatorLimits = limits;
  operatorLimits.clientMemoryShare = 1;
  engine->SetLimits(operatorLimits);
  if (const core::Error failure = engine->Listen(loops, address, nullptr, web::ListenerClosing::kAfterDrain)) {
    logging::Printf("operator listener on {}: {}", address, failure.Message());
    return nullptr;
  }
  logging::Stdout("Operator console listening and serving HTTP on " + address + "\n");
  return engine;
}

}  // namespace

int main() {
  web::HoldStopSignals();
  logging::StartWriter();  // after the signals are held: its thread never takes them
  const web::Mode mode = web::ModeFromEnvironment();
  // Every section read once; start-up meets each finding where its check has always stood.
  const settings::Reading reading = settings::Read(settings::SettingsPath(), ::getegid());
  const settings::Values& values = reading.values;
  settings::ApplyAtStart(reading, settings::Phase::kBeforeDatabase);
  components::Set features(kComponents, values);
  dao::Init(values.mysql);
  features.RequireTables();
  settings::ApplyAtStart(reading, settings::Phase::kAfterDatabase);
  middleware::FixAdminCredential(middleware::ParseTokenDigest(values.admin.TokenSha256));
  routes::AttachDatabaseMetrics(dao::DB);
  routes::AttachLogMetrics();
  const web::Limits limits = settings::LimitsOf(values.server);

  routes::Wiring wiring;  // outlives the engines and the features
  wiring.listReads = values.mysql.ShareReads != 0 ? server::ListReads::kShared : server::ListReads::kOwn;
  features.Wire(wiring);
  const web::ClientRule accessLogClients{values.trustedProxies, web::WithoutProxies::kForwardedHeaders};

  auto engine = web::Engine::Default(mode, accessLogClients);
  engine->SetLimits(limits);
  engine->SetTrustedProxies(values.trustedProxies);
  if (!values.server.CorsOrigins.empty())
    engine->Use({middleware::Cors(middleware::ParseOrigins(values.server.CorsOrigins), !wiring.publicGroups.empty())});
  Register(*engine, wiring);
  routes::AttachMetrics(*engine, "public");
  std::unique_ptr<web::Engine> operatorEngine;  // outlives the loops it listens on
  // One event loop per core, each on a thread of its own.
  web::Loops loops(web::LoopCount(web::ThreadsFromEnvironment()));
  routes::AttachConnectionMetrics(loops);
  if (!values.server.AdminListen.empty()) {
    operatorEngine = startOperatorListener(mode, loops, values.server.AdminListen, accessLogClients, wiring, limits);
  }
  int status = 1;  // the operator's port was asked for and cannot be served
  if (values.server.AdminListen.empty() || operatorEngine) {
    features.Start();
    loops.OnStop([&features] {
      utils::SetReadiness(utils::Readiness::Stopping, utils::kStoppingStatus);
      features.BeginStop();
    });
    const std::optional<std::string> port = web::PortFromEnvironment();
    const std::string serving = utils::ServingStatus(web::ListeningAddress(port), values.server.AdminListen);
    status = engine->Run(loops, port, [&serving] { utils::SetReadiness(utils::Readiness::Ready, serving); });
  }
  features.Stop();
  // The pool's connections are registered on the loops: closed once the
  // loops have ended, before they are destroyed and the static destructors run.
  loops.Join();
  dao::DB.Close();
  return status;
}
