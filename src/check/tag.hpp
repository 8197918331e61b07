#pragma once

#include <string_view>

#include "utils/context.hpp"

namespace check {

// A name a tag may have: not empty, within its column.
bool IsTagName(std::string_view name);

utils::CheckResult TagListCheck(web::Context& ctx, message::BaseReqInter& req);
utils::CheckResult TagAddCheck(web::Context& ctx, message::BaseReqInter& req);

}  // namespace check
