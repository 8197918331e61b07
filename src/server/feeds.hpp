#pragma once

#include <cstdint>

#include "dao/feed_views.hpp"
#include "message/feeds.hpp"
#include "utils/context.hpp"

namespace feeds {
class Scheduler;
}  // namespace feeds

namespace server {

// A stored row as the operator's routes write it, `nowMs` for the days
// without a post.
message::FeedView FeedViewOf(const dao::FeedViewRow& row, std::int64_t nowMs);

// Every link with its feed.
core::Awaitable<utils::RespValue> AdminFeedsLogic(web::Context& ctx, message::BaseReqInter& req);

// Sets or clears the owner's address of a link's feed and answers with the
// feed; the id of no link a parameter error.
core::Awaitable<utils::RespValue> AdminFeedAddressLogic(web::Context& ctx, message::BaseReqInter& req);

// Fetches a shown link's feed now and answers with the feed as the fetch left
// it: the id of no shown link a parameter error, a feed that a live claim
// holds a busy answer, a failed fetch record a system error.
core::Awaitable<utils::RespValue> AdminFeedFetchLogic(feeds::Scheduler& fetcher, std::int64_t id);

}  // namespace server
