/*
 * Refuses the first bad field with the parameter-error header and otherwise returns an empty
 * result; requests are downcast unchecked, so each check serves one request type.
 */
#include "check/notifications.hpp"

#include "consts/resp_header.hpp"
#include "message/admin.hpp"
#include "message/notifications.hpp"

namespace check {

namespace {

utils::CheckResult refuse(const char* why) { return {consts::ParamErrorRespHeader, core::Error(why)}; }

}  // namespace

utils::CheckResult AdminNotificationListCheck(web::Context&, message::BaseReqInter& req) {
  const auto& list = static_cast<message::AdminNotificationListReq&>(req);
  // Page 0 and size 0 pass, as does a size equal to AdminListMaxSize.
  if (list.Page < 0) return refuse("bad page");
  if (list.Size < 0 || list.Size > message::AdminListMaxSize) return refuse("bad size");
  return {};
}

utils::CheckResult AdminNotificationResendCheck(web::Context&, message::BaseReqInter& req) {
  const auto& resend = static_cast<message::AdminNotificationResendReq&>(req);
  if (resend.ID <= 0) return refuse("bad id");
  return {};
}

}  // namespace check
