/*
 * Checks the operator's requests on link groups by their form alone: ids, positions, text lengths
 * and the shown flag. The first bad field ends a check with a parameter error. Whether a group or
 * link exists is not looked up here.
 */
#include "check/link_groups.hpp"

#include "check/limits.hpp"
#include "consts/resp_header.hpp"
#include "core/utf8_text.hpp"
#include "message/link_groups.hpp"

namespace check {

namespace {

utils::CheckResult refuse(const char* why) { return {consts::ParamErrorRespHeader, core::Error(why)}; }

}  // namespace

// Counted in code points, not bytes: 255 two-byte letters take 510 bytes and still pass.
bool IsGroupName(std::string_view name) { return !name.empty() && core::CodePointCount(name) <= MaxNameChars; }

// Counted in bytes, unlike the name, so two-byte letters reach the limit at half as many
// characters. An empty description passes.
bool IsGroupDescription(std::string_view description) { return description.size() <= MaxIntroBytes; }

utils::CheckResult LinkGroupListCheck(web::Context&, message::BaseReqInter&) { return {}; }

utils::CheckResult LinkGroupSaveCheck(web::Context&, message::BaseReqInter& req) {
  const auto& save = static_cast<message::LinkGroupSaveReq&>(req);
  // Zero passes here, while the delete check refuses it.
  if (save.ID < 0) return refuse("bad id");
  if (!IsGroupName(save.Name)) return refuse("bad name");
  if (!IsGroupDescription(save.Description)) return refuse("bad description");
  // An absent flag passes; its presence is tested before the value is read.
  if (save.Shown && *save.Shown != 0 && *save.Shown != 1) return refuse("bad shown");
  return {};
}

utils::CheckResult LinkGroupDeleteCheck(web::Context&, message::BaseReqInter& req) {
  if (static_cast<message::LinkGroupDeleteReq&>(req).ID <= 0) return refuse("bad id");
  return {};
}

// Whether it is exactly the stored set is the store's to tell.
utils::CheckResult LinkGroupOrderCheck(web::Context&, message::BaseReqInter&) { return {}; }

utils::CheckResult LinkPlaceCheck(web::Context&, message::BaseReqInter& req) {
  const auto& place = static_cast<message::LinkPlaceReq&>(req);
  if (place.LinkID <= 0) return refuse("bad link id");
  // Group 0 and position 0 are accepted, though the link id must be positive.
  if (place.GroupID < 0) return refuse("bad group id");
  if (place.Position < 0) return refuse("bad position");
  return {};
}

utils::CheckResult GroupLinkOrderCheck(web::Context&, message::BaseReqInter& req) {
  if (static_cast<message::GroupLinkOrderReq&>(req).GroupID <= 0) return refuse("bad group id");
  return {};
}

}  // namespace check
