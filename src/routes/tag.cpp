/*
 * Binds the tag group's POST paths to handler chains built by small functions. The list chain
 * takes its handler from the way of reading that the caller chose, and the add chain passes
 * through the admin gate first.
 */
#include "routes/tag.hpp"

#include "check/tag.hpp"
#include "message/tag.hpp"
#include "middleware/permission.hpp"
#include "server/tag.hpp"
#include "utils/context.hpp"

namespace routes {

namespace {

web::HandlersChain tagListRoutes(server::ListReads listReads) {
  return {utils::EasyHandler<message::TagListReq>(check::TagListCheck, server::TagListLoginWith(listReads))};
}

web::HandlersChain tagAddRoutes() {
  // The gate stands ahead of the handler because a chain runs in order.
  return {middleware::AdminGate(), utils::EasyHandler<message::TagAddReq>(check::TagAddCheck, server::TagAddLogin)};
}

web::HandlersChain tagDeleteRoutes() { return {middleware::AdminGate()}; }

}  // namespace

void TagRegister(web::RouterGroup& rg, server::ListReads listReads) {
  rg.POST("/list", tagListRoutes(listReads));
  rg.POST("/add", tagAddRoutes());
  rg.POST("/delete", tagDeleteRoutes());
}

}  // namespace routes
