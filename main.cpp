#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "dao/guard_settings.hpp"
#include "dao/init.hpp"
#include "dao/notify_settings.hpp"
#include "dao/notify_tables.hpp"
#include "dao/outbox.hpp"
#include "dao/links_settings.hpp"
#include "dao/server_settings.hpp"
#include "linkcheck/scheduler.hpp"
#include "logging/logging.hpp"
#include "logging/writer.hpp"
#include "middleware/cors.hpp"
#include "middleware/permission.hpp"
#include "notify/mail_templates.hpp"
#include "notify/sender.hpp"
#include "outbound/html_links.hpp"
#include "routes.hpp"
#include "routes/groups.hpp"
#include "routes/operator_engine.hpp"
#include "routes/operator_metrics.hpp"
#include "server/application_guard.hpp"
#include "utils/readiness.hpp"
#include "web/client_address.hpp"
#include "web/engine.hpp"
#include "web/environment.hpp"
#include "web/limits.hpp"
#include "web/loops.hpp"
#include "web/mode.hpp"

namespace {

// The administrator's credential from the settings; a warning line when
// there is none that the gate can use.
std::optional<middleware::TokenDigest> adminCredential() {
  const std::string digest = dao::AdminTokenSha256();
  if (digest.empty()) {
    logging::Print("No administrator token set ([admin] token_sha256): every administrator route refuses");
    return std::nullopt;
  }
  std::optional<middleware::TokenDigest> parsed = middleware::ParseTokenDigest(digest);
  if (!parsed) logging::Print("[admin] token_sha256 is not 64 lowercase hex digits: every administrator route refuses");
  return parsed;
}

// The operator's port holds requests under a bound of its own, whatever the
// public port holds: its health, metrics and console answer under attack.
constexpr std::uint64_t kOperatorRequestMemory = 16u << 20;

// The operator's engine listening on `address` on the shared loops, serving
// on through a stop until the drain of the public port has ended; one line
// names the address. None when it cannot listen (the failure is logged).
std::unique_ptr<web::Engine> startOperatorListener(web::Mode mode, web::Loops& loops, const std::string& address,
                                                   const web::ClientRule& accessLogClients,
                                                   const routes::Wiring& wiring, const web::Limits& limits) {
  auto engine = routes::BuildOperatorEngine(mode, accessLogClients, wiring);
  routes::AttachMetrics(*engine, "operator");
  web::Limits operatorLimits = limits;
  operatorLimits.maxRequestMemory = kOperatorRequestMemory;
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
  // The settings' checks run in this order, each section's where it always stood.
  dao::serverStruct serverSettings;
  const std::optional<web::AddressSet> trustedProxies = dao::LoadServerTexts(serverSettings);
  const std::optional<dao::guardStruct> guardSettings = dao::LoadGuardSettings();
  const std::optional<dao::notifyStruct> notifySettings = dao::LoadNotifySettings();
  notify::MailTexts mailTexts;
  if (notifySettings) mailTexts = notify::LoadMailTemplates(*notifySettings);
  const std::optional<dao::linksStruct> linksSettings = dao::LoadLinksSettings();
  dao::Init();
  if (notifySettings) dao::RequireNotifyTables();
  if (linksSettings) {
    dao::RequireLinkChecksTable();
    dao::SetLinkChecksOn(true);
    outbound::InitHtmlParser();
  }
  middleware::FixAdminCredential(adminCredential());
  routes::AttachDatabaseMetrics(dao::DB);
  routes::AttachLogMetrics();
  dao::LoadServerBounds(serverSettings);
  const web::Limits limits = dao::LimitsOf(serverSettings);

  std::optional<server::ApplicationGuard> guard;
  if (guardSettings) guard.emplace(*guardSettings, trustedProxies);
  std::optional<dao::OutboxChannels> outbox;
  if (notifySettings) outbox = dao::ChannelsOfSettings(*notifySettings);
  // Built before the routes that check on demand; its thread starts with the serving.
  std::unique_ptr<linkcheck::Scheduler> linkChecker;  // stopped before the pool is closed
  if (linksSettings) linkChecker = std::make_unique<linkcheck::Scheduler>(*linksSettings, outbox ? &*outbox : nullptr);
  const routes::Wiring wiring{guard ? &*guard : nullptr, outbox ? &*outbox : nullptr, linkChecker.get()};
  const web::ClientRule accessLogClients{trustedProxies, web::WithoutProxies::kForwardedHeaders};

  auto engine = web::Engine::Default(mode, accessLogClients);
  engine->SetLimits(limits);
  engine->SetTrustedProxies(trustedProxies);
  if (!serverSettings.CorsOrigins.empty())
    engine->Use({middleware::Cors(middleware::ParseOrigins(serverSettings.CorsOrigins))});
  Register(*engine, wiring);
  routes::AttachMetrics(*engine, "public");
  std::unique_ptr<web::Engine> operatorEngine;  // outlives the loops it listens on
  // One event loop per core, each on a thread of its own.
  web::Loops loops(web::LoopCount(web::ThreadsFromEnvironment()));
  routes::AttachConnectionMetrics(loops);
  if (!serverSettings.AdminListen.empty()) {
    operatorEngine = startOperatorListener(mode, loops, serverSettings.AdminListen, accessLogClients, wiring, limits);
  }
  std::optional<notify::Sender> sender;
  if (notifySettings) {
    sender.emplace(*notifySettings, std::move(mailTexts));
    sender->Start();
  }
  int status = 1;  // the operator's port was asked for and cannot be served
  if (serverSettings.AdminListen.empty() || operatorEngine) {
    if (linkChecker) linkChecker->Start();
    loops.OnStop([&linkChecker] {
      utils::SetReadiness(utils::Readiness::Stopping);
      if (linkChecker) linkChecker->BeginStop();
    });
    status = engine->Run(loops, web::PortFromEnvironment(), [] { utils::SetReadiness(utils::Readiness::Ready); });
  }
  if (linkChecker) linkChecker->Stop();
  // The pool's connections are registered on the loops: closed once the
  // loops have ended, before they are destroyed and the static destructors run.
  loops.Join();
  if (sender) sender->Stop();
  dao::DB.Close();
  return status;
}
