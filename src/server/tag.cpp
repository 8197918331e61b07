/*
 * Answers the tag list through one SharedList and stores new tags. For a list request, the handler
 * asks tagLists, which runs readTagList and, when that fails, calls logTagListFailure and answers
 * with the system error.
 */
#include "server/tag.hpp"

#include "consts/resp_header.hpp"
#include "core/log_value.hpp"
#include "dao/tag.hpp"
#include "logging/logging.hpp"
#include "message/tag.hpp"
#include "server/shared_list.hpp"

namespace server {

namespace {

// The system keeps no articles yet: every tag reports the same count.
constexpr std::int64_t kArticleTotal = 10;

core::Awaitable<ListRead> readTagList() {
  std::vector<dao::Tag> tags;
  if (core::Error failed = co_await dao::QueryAllTagsOrderByTime(tags)) co_return ListRead{failed, {}};
  message::TagListResp resp{consts::SuccessRespHeader, 0, {}};
  resp.Tags.reserve(tags.size());
  for (dao::Tag& tag : tags) resp.Tags.push_back(message::TagInfo{std::move(tag), kArticleTotal});
  resp.Total = static_cast<std::int64_t>(resp.Tags.size());
  // Listed makes the body shareable, which lets several waiting requests be answered from this one
  // read.
  co_return Listed(resp);
}

void logTagListFailure(const core::Error&) { logging::Print("QueryAllTagsOrderByTime Error!!!"); }

// Lives as long as the program, so handlers use it directly without capturing it.
SharedList tagLists(readTagList, logTagListFailure);

}  // namespace

utils::LogicFunc TagListLoginWith(ListReads reads) {
  // `reads` is captured by value because the handler is called after this function has returned.
  return [reads](web::Context&, message::BaseReqInter&) { return tagLists.Answer(reads); };
}

core::Awaitable<utils::RespValue> TagAddLogin(web::Context&, message::BaseReqInter& req) {
  // The cast is unchecked: this handler must be registered with TagAddReq as its request type.
  const auto& add = static_cast<message::TagAddReq&>(req);
  const core::Error failed = co_await dao::AddTag(add.TagName);
  if (failed) {
    logging::Printf("Add Tag Error, name = [{}]\n", core::LogValue(add.TagName));
    co_return consts::SystemErrorRespHeader;
  }
  co_return message::TagAddResp{consts::SuccessRespHeader};
}

}  // namespace server
