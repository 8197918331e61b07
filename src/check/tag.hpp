#pragma once

#include "utils/context.hpp"

namespace check {

utils::CheckResult TagListCheck(web::Context& ctx, message::BaseReqInter& req);
utils::CheckResult TagAddCheck(web::Context& ctx, message::BaseReqInter& req);

}  // namespace check
