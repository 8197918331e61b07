#pragma once

#include <cstdint>

#include "message/friendship.hpp"
#include "utils/context.hpp"

namespace check {

// Why an application's fields may not be stored (the refusal's text), or null.
const char* ApplicationProblem(const message::FriendApplicationReq& application);

// One of the statuses a link may have: waiting, shown, hidden.
bool IsFriendStatus(std::int64_t status);

utils::CheckResult FriendShipListCheck(web::Context& ctx, message::BaseReqInter& req);
utils::CheckResult FriendApplicationCheck(web::Context& ctx, message::BaseReqInter& req);
// FriendApplicationCheck, then the applicant's address when there is one.
utils::CheckResult FriendApplicationWithEmailCheck(web::Context& ctx, message::BaseReqInter& req);
utils::CheckResult FriendDeleteCheck(web::Context& ctx, message::BaseReqInter& req);
// Looks the link up: waits for the database.
core::Awaitable<utils::CheckResult> FriendApprovalCheck(web::Context& ctx, message::BaseReqInter& req);

}  // namespace check
