/*
 * Decides whether friend-link requests may go on: an empty result passes, a refusal carries a
 * header and a reason. Both application checks rest on ApplicationProblem, which returns the first
 * problem found. Approval waits for the database, so it is a coroutine and can also end in the
 * system-error header. The checks that read their request cast it unchecked and must be given the
 * matching type.
 */
#include "check/friendship.hpp"

#include "check/email.hpp"
#include "check/limits.hpp"
#include "check/link.hpp"
#include "consts/resp_header.hpp"
#include "core/utf8_text.hpp"
#include "dao/friendship.hpp"
#include "message/friendship.hpp"

namespace check {

namespace {

utils::CheckResult refuse(const message::BaseRespHeader& header, const char* why) { return {header, core::Error(why)}; }

bool fitsTheColumns(const message::FriendApplicationReq& application) {
  // A name of 255 three-byte characters is 765 bytes and fits; an intro of 21846 of them is 65538
  // bytes and does not.
  return core::CodePointCount(application.SiteName) <= MaxNameChars &&
         core::CodePointCount(application.SiteLink) <= MaxLinkChars &&
         core::CodePointCount(application.ImgLink) <= MaxLinkChars && application.Intro.size() <= MaxIntroBytes;
}

}  // namespace

utils::CheckResult FriendShipListCheck(web::Context&, message::BaseReqInter&) { return {}; }

const char* ApplicationProblem(const message::FriendApplicationReq& application) {
  if (application.SiteName.empty() || application.SiteLink.empty()) return "参数异常";
  if (!fitsTheColumns(application)) return "too long";
  // An empty ImgLink passes, since IsSafeLink accepts empty text: the image is optional.
  if (!IsSafeLink(application.SiteLink) || !IsSafeLink(application.ImgLink)) return "unsafe link";
  return nullptr;
}

bool IsFriendStatus(std::int64_t status) {
  return status == message::FriendStatusApplied || status == message::FriendStatusShown ||
         status == message::FriendStatusHidden;
}

utils::CheckResult FriendApplicationCheck(web::Context&, message::BaseReqInter& req) {
  const auto& application = static_cast<message::FriendApplicationReq&>(req);
  if (const char* problem = ApplicationProblem(application)) return refuse(consts::ParamErrorRespHeader, problem);
  return {};
}

utils::CheckResult FriendApplicationWithEmailCheck(web::Context& ctx, message::BaseReqInter& req) {
  utils::CheckResult checked = FriendApplicationCheck(ctx, req);
  if (checked.err) return checked;
  const std::string& email = static_cast<message::FriendApplicationWithEmailReq&>(req).Email;
  // Emptiness is tested first because IsAcceptableEmail refuses empty text, and the address is
  // optional.
  if (!email.empty() && !IsAcceptableEmail(email)) return refuse(consts::ParamErrorRespHeader, "bad email");
  return {};
}

utils::CheckResult FriendDeleteCheck(web::Context&, message::BaseReqInter& req) {
  const auto& deletion = static_cast<message::FriendDeleteReq&>(req);
  if (deletion.ID <= 0) return refuse(consts::ParamErrorRespHeader, "请求参数错误");
  return {};
}

core::Awaitable<utils::CheckResult> FriendApprovalCheck(web::Context&, message::BaseReqInter& req) {
  const auto& approval = static_cast<message::FriendApprovalReq&>(req);
  const dao::FriendLinkLookup lookup = co_await dao::HasFriendLinkByID(approval.FriendshipID);
  // A failed lookup is the database's fault, not the caller's.
  if (lookup.err) co_return refuse(consts::SystemErrorRespHeader, "lookup failed");
  if (!lookup.found) co_return refuse(consts::ParamErrorRespHeader, "NO Result");
  // Tested after the lookup, so an unknown id answers "NO Result" even when the status is bad too.
  if (!IsFriendStatus(approval.Result)) co_return refuse(consts::ParamErrorRespHeader, "BadParam");
  co_return utils::CheckResult{};
}

}  // namespace check
