#pragma once

#include "utils/context.hpp"

namespace check {

// The list of the feeds: no parameter.
utils::CheckResult AdminFeedsCheck(web::Context& ctx, message::BaseReqInter& req);

// The owner's address of a link's feed: a link id, and an absolute http or
// https address (empty: none).
utils::CheckResult AdminFeedAddressCheck(web::Context& ctx, message::BaseReqInter& req);

// "Fetch now": a link id.
utils::CheckResult AdminFeedFetchCheck(web::Context& ctx, message::BaseReqInter& req);

}  // namespace check
