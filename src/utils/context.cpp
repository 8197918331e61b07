/*
 * Answers requests with rendered response values and builds readable handler names.
 */
#include "utils/context.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace utils {

void RenderResp(web::Context& ctx, RespValue resp) {
  ctx.SetOutcome(static_cast<int>(resp.Code()));
  ctx.RenderJSONAnswer(resp.Status(), resp.TakeBody());
}

std::string EasyHandlerName(const char* mangledRecordType) {
  int status = 0;
  // __cxa_demangle allocates with malloc, hence std::free; on failure the mangled name is shown
  // instead.
  std::unique_ptr<char, decltype(&std::free)> readable(
      abi::__cxa_demangle(mangledRecordType, nullptr, nullptr, &status), &std::free);
  return "utils.EasyHandler<" + std::string(status == 0 ? readable.get() : mangledRecordType) + ">";
}

}  // namespace utils
