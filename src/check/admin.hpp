#pragma once

#include "utils/context.hpp"

namespace check {

// The administrator's routes. Field rules are those of the application and
// of the tag add: these checks call theirs.
utils::CheckResult AdminFriendListCheck(web::Context& ctx, message::BaseReqInter& req);
utils::CheckResult AdminFriendUpdateCheck(web::Context& ctx, message::BaseReqInter& req);
utils::CheckResult AdminTagDeleteCheck(web::Context& ctx, message::BaseReqInter& req);
utils::CheckResult AdminFriendHealthCheck(web::Context& ctx, message::BaseReqInter& req);
utils::CheckResult AdminFriendCheckCheck(web::Context& ctx, message::BaseReqInter& req);
utils::CheckResult AdminTagRenameCheck(web::Context& ctx, message::BaseReqInter& req);
utils::CheckResult AdminAvatarsCheck(web::Context& ctx, message::BaseReqInter& req);

}  // namespace check
