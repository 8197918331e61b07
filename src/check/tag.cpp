/*
 * Accepts each tag list request and lets an add request through only when its name is not empty
 * and has at most MaxNameChars code points.
 */
#include "check/tag.hpp"

#include "check/limits.hpp"
#include "consts/resp_header.hpp"
#include "core/log_value.hpp"
#include "core/utf8_text.hpp"
#include "logging/logging.hpp"
#include "message/tag.hpp"

namespace check {

utils::CheckResult TagListCheck(web::Context&, message::BaseReqInter&) { return {}; }

// Counts code points, not bytes: a name of three Chinese characters counts 3, though UTF-8 stores
// it in 9.
bool IsTagName(std::string_view name) { return !name.empty() && core::CodePointCount(name) <= MaxNameChars; }

utils::CheckResult TagAddCheck(web::Context&, message::BaseReqInter& req) {
  const auto& add = static_cast<message::TagAddReq&>(req);
  if (!IsTagName(add.TagName)) {
    logging::Printf("Check Add Tag Error! name = [{}]\n", core::LogValue(add.TagName));
    return {consts::ParamErrorRespHeader, core::Error("")};
  }
  return {};
}

}  // namespace check
