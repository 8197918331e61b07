/*
 * Registers the administrator's POST routes, each as a chain of the administrator's gate followed
 * by the handler that does the work. Most routes pair a check with a logic function through
 * EasyHandler; the export has a coroutine of its own, because its successful answer is the
 * document itself. Building a gate ends the process when no credential was fixed, so
 * FixAdminCredential must run before either register function.
 */
#include "routes/admin_manage.hpp"

#include <optional>
#include <string>
#include <utility>

#include "check/admin.hpp"
#include "message/admin.hpp"
#include "message/link_health.hpp"
#include "middleware/permission.hpp"
#include "server/admin.hpp"
#include "server/export_logic.hpp"
#include "server/link_health.hpp"
#include "utils/context.hpp"

namespace routes {

namespace {

// The gate stands first in the chain, so that a request is authorised before the handler gets to
// its body. The other chains below keep the same order.
web::HandlersChain adminFriendListRoutes() {
  return {middleware::AdminGate(),
          utils::EasyHandler<message::AdminFriendListReq>(check::AdminFriendListCheck, server::AdminFriendListLogic)};
}

web::HandlersChain adminFriendUpdateRoutes() {
  return {middleware::AdminGate(), utils::EasyHandler<message::AdminFriendUpdateReq>(check::AdminFriendUpdateCheck,
                                                                                     server::AdminFriendUpdateLogic)};
}

web::HandlersChain adminFriendHealthRoutes() {
  return {middleware::AdminGate(), utils::EasyHandler<message::AdminFriendHealthReq>(check::AdminFriendHealthCheck,
                                                                                     server::AdminFriendHealthLogic)};
}

web::HandlersChain adminTagDeleteRoutes() {
  return {middleware::AdminGate(),
          utils::EasyHandler<message::AdminTagDeleteReq>(check::AdminTagDeleteCheck, server::AdminTagDeleteLogic)};
}

web::HandlersChain adminTagRenameRoutes() {
  return {middleware::AdminGate(),
          utils::EasyHandler<message::AdminTagRenameReq>(check::AdminTagRenameCheck, server::AdminTagRenameLogic)};
}

// The export document itself is the body, so that the file saved is the one
// brindletctl import takes; a body that does not decode and a failed read
// answer the usual error bodies.
core::Awaitable<void> exportDocument(web::Context& ctx, bool withChecks, bool withGroups) {
  message::ExportReq req;
  message::BaseReqInter& record = req;
  if (record.JSON(ctx, record)) {
    // Errors are answered with status 200 too, so a client must tell them from a document by the
    // body or by the missing Content-Disposition, which is set only on success.
    ctx.JSON(200, consts::ParamErrorRespHeader);
    co_return;
  }
  // Whether checks and groups are included is fixed at registration; only the contacts are the
  // request's choice.
  std::optional<std::string> text = co_await server::ExportLogic({withChecks, req.WithContacts, withGroups});
  if (!text) {
    ctx.JSON(200, consts::SystemErrorRespHeader);
    co_return;
  }
  ctx.SetHeader("Content-Disposition", "attachment; filename=\"brindlet-export.json\"");
  ctx.RenderJSONBody(200, std::move(*text));
}

}  // namespace

void AdminManageRegister(web::RouterGroup& rg, bool exportChecks, bool exportGroups) {
  rg.POST("friendship/list/", adminFriendListRoutes());
  rg.POST("friendship/update/", adminFriendUpdateRoutes());
  rg.POST("tag/delete/", adminTagDeleteRoutes());
  rg.POST("tag/rename/", adminTagRenameRoutes());
  // The flags are captured by value because the handler outlives this call, and exportDocument
  // takes them by value again for its own frame. Only ctx is held by reference, so it must outlive
  // the coroutine.
  const auto exportOf = [exportChecks, exportGroups](web::Context& ctx) {
    return exportDocument(ctx, exportChecks, exportGroups);
  };
  rg.POST("export/", {middleware::AdminGate(), web::Handler(exportOf, "routes.adminExport")});
}

// Kept apart from AdminManageRegister, so a caller can register the other routes without this one.
void LinkHealthRegister(web::RouterGroup& rg) { rg.POST("friendship/health/", adminFriendHealthRoutes()); }

}  // namespace routes
