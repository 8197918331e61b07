/*
 * Registers one POST route that answers a fixed JSON object with status 200. The handler reads
 * nothing from the request, so its answer is the same for every body.
 */
#include "routes/admin.hpp"

#include <string>
#include <tuple>

#include "core/fields.hpp"
#include "json/writer.hpp"
#include "web/context.hpp"

namespace routes {

namespace {

struct adminProbeResp {
  std::string Msg = "admin";
  static constexpr auto Fields() { return std::tuple{core::Member("msg", &adminProbeResp::Msg)}; }
};

void adminProbe(web::Context& ctx) { ctx.JSON(200, adminProbeResp{}); }

}  // namespace

void AdminRegister(web::RouterGroup& rg) { rg.POST("/", {web::Handler(adminProbe, "routes.adminProbe")}); }

}  // namespace routes
