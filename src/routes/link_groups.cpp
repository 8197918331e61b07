/*
 * Registers the operator's routes for listing, saving, deleting and ordering link groups and for
 * placing links in them. Each route pairs one request type with its own check and logic, and a
 * shared helper puts the admin gate in front.
 */
#include "routes/link_groups.hpp"

#include "check/link_groups.hpp"
#include "message/link_groups.hpp"
#include "middleware/permission.hpp"
#include "server/link_groups.hpp"

namespace routes {

namespace {

// `Req` cannot be deduced from the arguments, so each call names it, and it must be the type that
// the given check and logic expect.
template <class Req>
web::HandlersChain gated(utils::CheckFunc check, utils::LogicFunc logic) {
  return {middleware::AdminGate(), utils::EasyHandler<Req>(check, std::move(logic))};
}

}  // namespace

void LinkGroupRoutes(web::RouterGroup& rg) {
  rg.POST("groups/", gated<message::LinkGroupListReq>(check::LinkGroupListCheck, server::LinkGroupListLogic));
  rg.POST("groups/save/", gated<message::LinkGroupSaveReq>(check::LinkGroupSaveCheck, server::LinkGroupSaveLogic));
  rg.POST("groups/delete/",
          gated<message::LinkGroupDeleteReq>(check::LinkGroupDeleteCheck, server::LinkGroupDeleteLogic));
  rg.POST("groups/order/", gated<message::LinkGroupOrderReq>(check::LinkGroupOrderCheck, server::LinkGroupOrderLogic));
  rg.POST("groups/place/", gated<message::LinkPlaceReq>(check::LinkPlaceCheck, server::LinkPlaceLogic));
  rg.POST("groups/links/order/",
          gated<message::GroupLinkOrderReq>(check::GroupLinkOrderCheck, server::GroupLinkOrderLogic));
}

}  // namespace routes
