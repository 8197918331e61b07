/*
 * Lets pages of listed web origins call the /api/ routes from a browser. ParseOrigins turns
 * comma-separated text into the list that Cors keeps inside its handler. Origins are compared as
 * exact text, so another scheme, port or a trailing slash does not match, and the request then
 * goes on without these headers.
 */
#include "middleware/cors.hpp"

#include <algorithm>

#include "core/trim.hpp"
#include "web/context.hpp"

namespace middleware {

namespace {

constexpr std::string_view kPublicPrefix = "/api/public/";
constexpr std::string_view kApplicationPath = "/api/friendship/application/";

}  // namespace

std::vector<std::string> ParseOrigins(std::string_view list) {
  std::vector<std::string> origins;
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const std::string_view origin = core::Trim(list.substr(0, comma), " \t");
    if (!origin.empty()) origins.emplace_back(origin);
    // Without a comma this was the last entry, and the empty view ends the loop; "a, ,b" gives "a"
    // and "b".
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
  }
  return origins;
}

web::Handler Cors(std::vector<std::string> origins, bool publicPages) {
  auto cors = [origins = std::move(origins), publicPages](web::Context& ctx) {
    const std::string_view origin = ctx.GetHeader("Origin");
    if (origin.empty() || !ctx.Path().starts_with("/api/")) return;
    if (publicPages && ctx.Path().starts_with(kPublicPrefix)) return;
    if (std::find(origins.begin(), origins.end(), origin) == origins.end()) return;
    ctx.SetHeader("Access-Control-Allow-Origin", origin);
    // The answer names one origin, so a cache must not reuse it for another.
    ctx.SetHeader("Vary", "Origin");
    // A blog's page words the guard's refusal by its wait.
    if (publicPages && ctx.Path() == kApplicationPath) ctx.SetHeader("Access-Control-Expose-Headers", "Retry-After");
    if (ctx.Method() != "OPTIONS") return;
    ctx.SetHeader("Access-Control-Allow-Methods", "POST");
    ctx.SetHeader("Access-Control-Allow-Headers", "Authorization, Content-Type");
    ctx.SetHeader("Access-Control-Max-Age", "600");
    ctx.Abort();
    ctx.Status(204);
    ctx.WriteHeaderNow();
  };
  return web::Handler(std::move(cors), "middleware.Cors");
}

}  // namespace middleware
