/*
 * Serves the operator's console and the process's own state over GET. The console page is made
 * once from the features and then sent as it is, and its files come from text built into the
 * binary. Page and files share one set of strict headers, while the health, readiness, metrics and
 * API description routes answer without them. Health asks the database at each request, whereas
 * readiness reports a state held in the process.
 */
#include "routes/operator.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <tuple>

#include "core/fields.hpp"
#include "metrics/metrics.hpp"
#include "routes/api_description.hpp"
#include "routes/console_assets.hpp"
#include "server/health.hpp"
#include "utils/readiness.hpp"
#include "web/context.hpp"

namespace routes {

namespace {

constexpr std::chrono::milliseconds kHealthBound{1000};

struct statusResp {
  std::string Status;
  static constexpr auto Fields() { return std::tuple{core::Member("status", &statusResp::Status)}; }
};

// The page runs only its own files and shows no outside content.
void consoleHeaders(web::Context& ctx) {
  // Everything is refused first and then allowed from the page's own origin alone. 'self' for
  // connect-src is what lets the script call the API on this listener, and an inline script or
  // style would not run.
  ctx.SetHeader("Content-Security-Policy",
                "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
                "img-src 'self'; form-action 'none'; base-uri 'none'; frame-ancestors 'none'");
  ctx.SetHeader("X-Content-Type-Options", "nosniff");
  ctx.SetHeader("Referrer-Policy", "no-referrer");
  // With no-store the browser keeps no copy, so page, style and script come from the same binary
  // after an upgrade.
  ctx.SetHeader("Cache-Control", "no-store");
}

// The handler keeps a view of `body` and `contentType`, not a copy, so both must live as long as
// the route; the built-in files and string literals do. `name` is moved into the handler.
web::Handler file(std::string_view contentType, std::string_view body, std::string name) {
  return web::Handler(
      [contentType, body](web::Context& ctx) {
        consoleHeaders(ctx);
        ctx.Data(200, contentType, body);
      },
      std::move(name));
}

// An unreachable database gives 503, so a probe can judge by the status alone without reading the
// body. The wait is handed a bound of one second, so that a stuck database does not hold the
// probe.
core::Awaitable<void> healthz(web::Context& ctx) {
  const bool reachable = co_await server::DatabaseReachable(kHealthBound);
  if (reachable) {
    ctx.JSON(200, statusResp{"ok"});
  } else {
    ctx.JSON(503, statusResp{"database unreachable"});
  }
}

// Any state other than Ready gives 503, and the body names the state. No database is asked here,
// so this answer can differ from that of /healthz.
void readyz(web::Context& ctx) {
  const utils::Readiness state = utils::CurrentReadiness();
  ctx.JSON(state == utils::Readiness::Ready ? 200 : 503, statusResp{std::string(utils::ReadinessName(state))});
}

void metricsText(web::Context& ctx) { ctx.Data(200, "text/plain; version=0.0.4; charset=utf-8", metrics::Scrape()); }

}  // namespace

// The page is held through a shared pointer, so copies of the handler share one string, and it
// lives until the last of them is gone. `features` is read only during this call.
void OperatorRegister(web::RouterGroup& rg, const ConsoleFeatures& features) {
  // The page is made once and lives in its handler.
  auto page = std::make_shared<const std::string>(ConsolePageWith(kConsoleIndexHtml, features));
  rg.Handle("GET", "/",
            {web::Handler(
                [page](web::Context& ctx) {
                  consoleHeaders(ctx);
                  ctx.Data(200, "text/html; charset=utf-8", *page);
                },
                "routes.consolePage")});
  rg.Handle("GET", "/console.css", {file("text/css; charset=utf-8", kConsoleStyles, "routes.consoleStyles")});
  rg.Handle("GET", "/console.js", {file("text/javascript; charset=utf-8", kConsoleScript, "routes.consoleScript")});
  rg.Handle("GET", "/icon.svg", {file("image/svg+xml", kConsoleIcon, "routes.consoleIcon")});
  rg.Handle("GET", "/healthz", {web::Handler(healthz, "routes.healthz")});
  rg.Handle("GET", "/readyz", {web::Handler(readyz, "routes.readyz")});
  rg.Handle("GET", "/metrics", {web::Handler(metricsText, "routes.metrics")});
  rg.Handle("GET", "/openapi.yaml",
            {web::Handler([](web::Context& ctx) { ctx.Data(200, "application/yaml; charset=utf-8", kApiDescription); },
                          "routes.apiDescription")});
}

}  // namespace routes
