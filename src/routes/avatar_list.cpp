/*
 * Registers the operator's list of avatars behind the admin gate. The logic reads nothing from the
 * request and works from `keptSize`, which is copied into the handler when the route is
 * registered.
 */
#include "routes/avatar_list.hpp"

#include <utility>

#include "check/admin.hpp"
#include "message/avatars.hpp"
#include "middleware/permission.hpp"
#include "server/avatar_records.hpp"
#include "utils/context.hpp"

namespace routes {

void AvatarListRegister(web::RouterGroup& rg, std::int64_t keptSize) {
  utils::LogicFunc logic = [keptSize](web::Context&, message::BaseReqInter&) {
    return server::AdminAvatarsLogic(keptSize);
  };
  rg.POST("avatars/", {middleware::AdminGate(),
                       utils::EasyHandler<message::AdminAvatarsReq>(check::AdminAvatarsCheck, std::move(logic))});
}

}  // namespace routes
