/*
 * Lists the stored tags and adds new ones. Both handlers make one dao call and, if it fails, log
 * that and answer with the system error header. The list keeps the order of the query and gives
 * every tag the same fixed article count.
 */
#include "server/tag.hpp"

#include "consts/resp_header.hpp"
#include "core/log_value.hpp"
#include "dao/tag.hpp"
#include "logging/logging.hpp"
#include "message/tag.hpp"

namespace server {

namespace {

// The system keeps no articles yet: every tag reports the same count.
constexpr std::int64_t kArticleTotal = 10;

}  // namespace

core::Awaitable<utils::RespValue> TagListLogin(web::Context&, message::BaseReqInter&) {
  std::vector<dao::Tag> tags;
  const core::Error failed = co_await dao::QueryAllTagsOrderByTime(tags);
  if (failed) {
    logging::Print("QueryAllTagsOrderByTime Error!!!");
    co_return consts::SystemErrorRespHeader;
  }
  message::TagListResp resp{consts::SuccessRespHeader, 0, {}};
  resp.Tags.reserve(tags.size());
  // The tags are moved out, so `tags` must not be read after this loop.
  for (dao::Tag& tag : tags) resp.Tags.push_back(message::TagInfo{std::move(tag), kArticleTotal});
  resp.Total = static_cast<std::int64_t>(resp.Tags.size());
  co_return resp;
}

core::Awaitable<utils::RespValue> TagAddLogin(web::Context&, message::BaseReqInter& req) {
  const auto& add = static_cast<message::TagAddReq&>(req);
  const core::Error failed = co_await dao::AddTag(add.TagName);
  if (failed) {
    // The name is text from the request, so it passes through LogValue on its way to the log.
    logging::Printf("Add Tag Error, name = [{}]\n", core::LogValue(add.TagName));
    co_return consts::SystemErrorRespHeader;
  }
  co_return message::TagAddResp{consts::SuccessRespHeader};
}

}  // namespace server
