/*
 * Validates the administrator's requests before their handlers run. Each check casts the base
 * request to its own type, returns a parameter error with a short reason at the first bad field,
 * and an empty result when all pass. The update and rename checks test the id themselves and hand
 * the nested part to the public checks, so both ways in keep the same field rules.
 */
#include "check/admin.hpp"

#include "check/friendship.hpp"
#include "check/tag.hpp"
#include "consts/resp_header.hpp"
#include "dao/link_health.hpp"
#include "message/admin.hpp"
#include "message/link_health.hpp"

namespace check {

namespace {

utils::CheckResult refuse(const char* why) { return {consts::ParamErrorRespHeader, core::Error(why)}; }

}  // namespace

// The static_cast is not verified at run time, so the route must pair this check with an
// AdminFriendListReq.
utils::CheckResult AdminFriendListCheck(web::Context&, message::BaseReqInter& req) {
  const auto& list = static_cast<message::AdminFriendListReq&>(req);
  // Both ends of the range pass: 0 and FriendStatusHidden are accepted, -1 is not.
  if (list.Status < 0 || list.Status > message::FriendStatusHidden) return refuse("bad status");
  if (list.Page < 0) return refuse("bad page");
  if (list.Size < 0 || list.Size > message::AdminListMaxSize) return refuse("bad size");
  return {};
}

utils::CheckResult AdminFriendHealthCheck(web::Context&, message::BaseReqInter& req) {
  const auto& health = static_cast<message::AdminFriendHealthReq&>(req);
  if (health.Status < 0 || health.Status > message::FriendStatusHidden) return refuse("bad status");
  // The query's own filter decides which outcomes exist: one that yields no condition is refused,
  // so no second list is kept here.
  if (dao::HealthFilterCondition(health.Outcome).empty()) return refuse("bad outcome");
  if (health.Page < 0) return refuse("bad page");
  if (health.Size < 0 || health.Size > message::AdminListMaxSize) return refuse("bad size");
  return {};
}

utils::CheckResult AdminFriendCheckCheck(web::Context&, message::BaseReqInter& req) {
  if (static_cast<message::AdminFriendCheckReq&>(req).ID <= 0) return refuse("bad id");
  return {};
}

utils::CheckResult AdminAvatarsCheck(web::Context&, message::BaseReqInter&) { return {}; }

utils::CheckResult AdminFriendUpdateCheck(web::Context& ctx, message::BaseReqInter& req) {
  auto& update = static_cast<message::AdminFriendUpdateReq&>(req);
  if (update.ID <= 0) return refuse("bad id");
  // The nested link is passed as a mutable request, which is why `update` is not const.
  return FriendApplicationCheck(ctx, update.Link);
}

utils::CheckResult AdminTagDeleteCheck(web::Context&, message::BaseReqInter& req) {
  const auto& deletion = static_cast<message::AdminTagDeleteReq&>(req);
  if (deletion.ID <= 0) return refuse("bad id");
  return {};
}

utils::CheckResult AdminTagRenameCheck(web::Context& ctx, message::BaseReqInter& req) {
  auto& rename = static_cast<message::AdminTagRenameReq&>(req);
  if (rename.ID <= 0) return refuse("bad id");
  return TagAddCheck(ctx, rename.Tag);
}

}  // namespace check
