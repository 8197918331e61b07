// Decodes the input as a request body into every request record the routes
// take, through the record's own JSON method. Whatever decodes must write out
// and read back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/reader.hpp"
#include "json/writer.hpp"
#include "message/friendship.hpp"
#include "message/tag.hpp"
#include "web/context.hpp"

namespace {

[[noreturn]] void Fault(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

template <class R>
void Check(web::Context& ctx) {
  R record;
  if (record.JSON(ctx, record)) return;
  const std::string text = json::Encode(record);
  R again;
  if (const core::Error error = json::Decode(text, again)) Fault("re-reading " + text + ": " + error.Message());
  if (json::Encode(again) != text) Fault("re-reading " + text + " gave " + json::Encode(again));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  web::Request request;
  request.method = "POST";
  request.target.assign(1, '/');  // not `= "/"`: GCC 12 -O2 misreads that one as overlapping (-Wrestrict)
  request.body.assign(reinterpret_cast<const char*>(data), size);
  web::Context ctx;
  ctx.Reset(std::move(request), nullptr, 200);
  Check<message::FriendShipListReq>(ctx);
  Check<message::FriendApplicationReq>(ctx);
  Check<message::FriendApplicationWithEmailReq>(ctx);
  Check<message::FriendApprovalReq>(ctx);
  Check<message::FriendDeleteReq>(ctx);
  Check<message::TagListReq>(ctx);
  Check<message::TagAddReq>(ctx);
  return 0;
}
