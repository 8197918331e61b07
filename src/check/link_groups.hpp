#pragma once

#include <string_view>

#include "utils/context.hpp"

namespace check {

// What a group's columns hold: a name of 1 to 255 characters, a description
// of at most the bytes of a link's intro.
bool IsGroupName(std::string_view name);
bool IsGroupDescription(std::string_view description);

// The operator's routes for the groups of links.
utils::CheckResult LinkGroupListCheck(web::Context& ctx, message::BaseReqInter& req);
utils::CheckResult LinkGroupSaveCheck(web::Context& ctx, message::BaseReqInter& req);
utils::CheckResult LinkGroupDeleteCheck(web::Context& ctx, message::BaseReqInter& req);
utils::CheckResult LinkGroupOrderCheck(web::Context& ctx, message::BaseReqInter& req);
utils::CheckResult LinkPlaceCheck(web::Context& ctx, message::BaseReqInter& req);
utils::CheckResult GroupLinkOrderCheck(web::Context& ctx, message::BaseReqInter& req);

}  // namespace check
