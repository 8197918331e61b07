#include "routes/admin_manage.hpp"

#include "check/admin.hpp"
#include "message/admin.hpp"
#include "middleware/permission.hpp"
#include "server/admin.hpp"
#include "utils/context.hpp"

namespace routes {

namespace {

web::HandlersChain adminFriendListRoutes() {
  return {middleware::AdminGate(),
          utils::EasyHandler<message::AdminFriendListReq>(check::AdminFriendListCheck, server::AdminFriendListLogic)};
}

web::HandlersChain adminFriendUpdateRoutes() {
  return {middleware::AdminGate(), utils::EasyHandler<message::AdminFriendUpdateReq>(check::AdminFriendUpdateCheck,
                                                                                     server::AdminFriendUpdateLogic)};
}

web::HandlersChain adminTagDeleteRoutes() {
  return {middleware::AdminGate(),
          utils::EasyHandler<message::AdminTagDeleteReq>(check::AdminTagDeleteCheck, server::AdminTagDeleteLogic)};
}

web::HandlersChain adminTagRenameRoutes() {
  return {middleware::AdminGate(),
          utils::EasyHandler<message::AdminTagRenameReq>(check::AdminTagRenameCheck, server::AdminTagRenameLogic)};
}

}  // namespace

void AdminManageRegister(web::RouterGroup& rg) {
  rg.POST("friendship/list/", adminFriendListRoutes());
  rg.POST("friendship/update/", adminFriendUpdateRoutes());
  rg.POST("tag/delete/", adminTagDeleteRoutes());
  rg.POST("tag/rename/", adminTagRenameRoutes());
}

}  // namespace routes
