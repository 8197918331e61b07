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
  return core::CodePointCount(application.SiteName) <= MaxNameChars &&
         core::CodePointCount(application.SiteLink) <= MaxLinkChars &&
         core::CodePointCount(application.ImgLink) <= MaxLinkChars && application.Intro.size() <= MaxIntroBytes;
}

}  // namespace

utils::CheckResult FriendShipListCheck(web::Context&, message::BaseReqInter&) { return {}; }

utils::CheckResult FriendApplicationCheck(web::Context&, message::BaseReqInter& req) {
  const auto& application = static_cast<message::FriendApplicationReq&>(req);
  if (application.SiteName.empty() || application.SiteLink.empty()) {
    return refuse(consts::ParamErrorRespHeader, "参数异常");
  }
  if (!fitsTheColumns(application)) return refuse(consts::ParamErrorRespHeader, "too long");
  if (!IsSafeLink(application.SiteLink) || !IsSafeLink(application.ImgLink)) {
    return refuse(consts::ParamErrorRespHeader, "unsafe link");
  }
  return {};
}

utils::CheckResult FriendApplicationWithEmailCheck(web::Context& ctx, message::BaseReqInter& req) {
  utils::CheckResult checked = FriendApplicationCheck(ctx, req);
  if (checked.err) return checked;
  const std::string& email = static_cast<message::FriendApplicationWithEmailReq&>(req).Email;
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
  switch (approval.Result) {
    case message::FriendStatusApplied:
    case message::FriendStatusShown:
    case message::FriendStatusHidden:
      co_return utils::CheckResult{};
    default:
      co_return refuse(consts::ParamErrorRespHeader, "BadParam");
  }
}

}  // namespace check
