/*
 * Lets the operator fetch one link's avatar at once and turns the way the fetch ended into a
 * reply. A request passes the admin gate and the request check before its id reaches the keeper,
 * which is held by reference and must outlive the route.
 */
#include "routes/avatar_fetch.hpp"

#include <utility>

#include "avatars/keeper.hpp"
#include "check/admin.hpp"
#include "consts/resp_header.hpp"
#include "message/avatars.hpp"
#include "message/link_health.hpp"
#include "middleware/permission.hpp"
#include "utils/context.hpp"

namespace routes {

namespace {

// A live claim holds the avatar: it is being fetched right now.
const message::BaseRespHeader kBusyRespHeader{409, "正在获取"};

// Only kFetched leaves the switch and replies with `outcome`, which the keeper fills through the
// reference. The other ends reply with a header alone: a link not shown counts as a bad parameter,
// while a stopped and a failed fetch look the same to the caller.
core::Awaitable<utils::RespValue> fetchNow(avatars::Keeper& keeper, std::int64_t id) {
  std::string outcome;
  switch (co_await keeper.FetchNow(id, outcome)) {
    case avatars::FetchNowEnd::kFetched:
      break;
    case avatars::FetchNowEnd::kNotShown:
      co_return consts::ParamErrorRespHeader;
    case avatars::FetchNowEnd::kBusy:
      co_return kBusyRespHeader;
    case avatars::FetchNowEnd::kStopped:
    case avatars::FetchNowEnd::kFailed:
      co_return consts::SystemErrorRespHeader;
  }
  co_return message::AdminAvatarFetchResp{consts::SuccessRespHeader, {std::move(outcome)}};
}

}  // namespace

void AvatarFetchRegister(web::RouterGroup& rg, avatars::Keeper& keeper) {
  utils::LogicFunc logic = [&keeper](web::Context&, message::BaseReqInter& req) {
    // The cast relies on the handler below being made for this same request type; change both
    // together.
    return fetchNow(keeper, static_cast<message::AdminFriendCheckReq&>(req).ID);
  };
  rg.POST("avatar/fetch/", {middleware::AdminGate(), utils::EasyHandler<message::AdminFriendCheckReq>(
                                                         check::AdminFriendCheckCheck, std::move(logic))});
}

}  // namespace routes
