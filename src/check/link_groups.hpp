#pragma once

#include "utils/context.hpp"

namespace check {

// The operator's routes for the groups of links.
utils::CheckResult LinkGroupListCheck(web::Context& ctx, message::BaseReqInter& req);
utils::CheckResult LinkGroupSaveCheck(web::Context& ctx, message::BaseReqInter& req);
utils::CheckResult LinkGroupDeleteCheck(web::Context& ctx, message::BaseReqInter& req);
utils::CheckResult LinkGroupOrderCheck(web::Context& ctx, message::BaseReqInter& req);
utils::CheckResult LinkPlaceCheck(web::Context& ctx, message::BaseReqInter& req);
utils::CheckResult GroupLinkOrderCheck(web::Context& ctx, message::BaseReqInter& req);

}  // namespace check
