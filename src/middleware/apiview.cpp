/*
 * Answers a GET that no route claims with a fixed text page and ends the handler chain there;
 * other requests pass on untouched.
 */
#include "middleware/apiview.hpp"

#include "web/context.hpp"

namespace middleware {

const std::string_view kBanner =
    "           *   Welcome Brindlet   *\n"
    "\n"
    " ____       _           _ _      _   \n"
    "| __ ) _ __(_)_ __   __| | | ___| |_ \n"
    "|  _ \\| '__| | '_ \\ / _` | |/ _ \\ __|\n"
    "| |_) | |  | | | | | (_| | |  __/ |_ \n"
    "|____/|_|  |_|_| |_|\\__,_|_|\\___|\\__|\n"
    "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~";

namespace {

void apiView(web::Context& context) {
  if (context.Method() != "GET" || context.RouteMatched()) return;
  context.Abort();
  context.Status(200);
  context.WriteString(kBanner);
}

}  // namespace

web::Handler ApiView() {
  // Built once, on the first call; every caller gets a copy of this one handler.
  static const web::Handler banner(apiView, "middleware.ApiView");
  return banner;
}

}  // namespace middleware
