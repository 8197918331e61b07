#include "check/tag.hpp"

#include "consts/resp_header.hpp"
#include "logging/logging.hpp"
#include "message/tag.hpp"

namespace check {

utils::CheckResult TagListCheck(web::Context&, message::BaseReqInter&) { return {}; }

utils::CheckResult TagAddCheck(web::Context&, message::BaseReqInter& req) {
  const auto& add = static_cast<message::TagAddReq&>(req);
  if (add.TagName.empty()) {
    logging::Printf("Check Add Tag Error! name = [{}]\n", add.TagName);
    return {consts::ParamErrorRespHeader, core::Error("")};
  }
  return {};
}

}  // namespace check
