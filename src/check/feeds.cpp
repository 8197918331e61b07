/*
 * Checks the operator's feed requests: ids must be positive, and a feed address, when one is
 * given, must pass the scheme, length, blank and link tests together.
 */
#include "check/feeds.hpp"

#include "check/link.hpp"
#include "consts/resp_header.hpp"
#include "core/ascii_case.hpp"
#include "message/feeds.hpp"

namespace check {

namespace {

// The longest feed address kept (the column's).
constexpr std::size_t kMaxFeedUrl = 2048;

utils::CheckResult refuse(const char* why) { return {consts::ParamErrorRespHeader, core::Error(why)}; }

bool isFeedAddress(std::string_view url) {
  const std::string lowered = core::AsciiLowered(url.substr(0, 8));
  const bool http = lowered.starts_with("http://") || lowered.starts_with("https://");
  // IsSafeLink strips blanks at the ends and accepts a space inside, so spaces and tabs are
  // refused separately.
  return http && url.size() <= kMaxFeedUrl && url.find_first_of(" \t") == std::string_view::npos && IsSafeLink(url);
}

}  // namespace

utils::CheckResult AdminFeedsCheck(web::Context&, message::BaseReqInter&) { return {}; }

utils::CheckResult AdminFeedAddressCheck(web::Context&, message::BaseReqInter& req) {
  const auto& address = static_cast<message::AdminFeedAddressReq&>(req);
  if (address.ID <= 0) return refuse("bad id");
  if (!address.FeedUrl.empty() && !isFeedAddress(address.FeedUrl)) return refuse("bad feed address");
  return {};
}

utils::CheckResult AdminFeedFetchCheck(web::Context&, message::BaseReqInter& req) {
  if (static_cast<message::AdminFeedFetchReq&>(req).ID <= 0) return refuse("bad id");
  return {};
}

}  // namespace check
