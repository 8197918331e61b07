#pragma once

#include "utils/context.hpp"

namespace check {

utils::CheckResult FriendShipListCheck(web::Context& ctx, message::BaseReqInter& req);
utils::CheckResult FriendApplicationCheck(web::Context& ctx, message::BaseReqInter& req);
// FriendApplicationCheck, then the applicant's address when there is one.
utils::CheckResult FriendApplicationWithEmailCheck(web::Context& ctx, message::BaseReqInter& req);
utils::CheckResult FriendDeleteCheck(web::Context& ctx, message::BaseReqInter& req);
// Looks the link up: waits for the database.
core::Awaitable<utils::CheckResult> FriendApprovalCheck(web::Context& ctx, message::BaseReqInter& req);

}  // namespace check
