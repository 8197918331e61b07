/*
 * Answers the admin requests about the links' feeds: listing them, setting an address and fetching
 * one now. The last two first make their change and then read the feed again through feedAnswer,
 * so the answer shows the stored state. FeedViewOf turns a row's marks for missing values into
 * absent fields. Failed reads and writes are logged here, while the scheduler's outcomes are only
 * mapped to answers.
 */
#include "server/feeds.hpp"

#include <optional>

#include "consts/resp_header.hpp"
#include "core/instant.hpp"
#include "core/log_value.hpp"
#include "dao/feeds.hpp"
#include "feeds/scheduler.hpp"
#include "logging/logging.hpp"
#include "server/link_health.hpp"

namespace server {

namespace {

// A live claim holds the feed: it is being fetched right now.
const message::BaseRespHeader kBusyRespHeader{409, "正在获取"};

constexpr std::int64_t kDayMs = 24 * 3600 * 1000;

// A negative time means that there is none; 0 is the epoch and is formatted.
std::optional<std::string> timeOf(std::int64_t ms) {
  if (ms < 0) return std::nullopt;
  return FormatUtcSeconds(ms);
}

std::optional<std::string> textOf(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

std::int64_t nowMs() {
  const core::Instant now = core::Instant::Now();
  // The nanoseconds are cut to whole milliseconds: 5 seconds and 250900000 nanoseconds give 5250.
  return now.unixSeconds * 1000 + now.nanos / 1000000;
}

void logFailure(std::string_view what, const core::Error& err) {
  logging::Printf("feeds: {} failed ({})", what, core::LogValue(err.Message()));
}

// The answer with link `id`'s feed; a parameter error when no link has it.
core::Awaitable<utils::RespValue> feedAnswer(std::int64_t id) {
  std::vector<dao::FeedViewRow> rows;
  if (core::Error err = co_await dao::QueryFeedViews(id, rows)) {
    logFailure("reading a feed", err);
    co_return consts::SystemErrorRespHeader;
  }
  // Also reached when the link was deleted between the change and this read.
  if (rows.empty()) co_return consts::ParamErrorRespHeader;
  co_return message::AdminFeedResp{consts::SuccessRespHeader, FeedViewOf(rows.front(), nowMs())};
}

}  // namespace

message::FeedView FeedViewOf(const dao::FeedViewRow& row, std::int64_t nowMs) {
  message::FeedView view;
  view.LinkID = row.LinkID;
  view.SiteName = row.SiteName;
  view.SiteLink = row.SiteLink;
  view.Status = row.Status;
  view.FeedUrl = textOf(row.FeedUrl);
  view.Origin = textOf(row.Origin);
  view.FetchedAt = timeOf(row.FetchedAt);
  view.Outcome = textOf(row.Outcome);
  // Zero stands for no HTTP status and leaves the field absent.
  if (row.HttpStatus != 0) view.HttpStatus = row.HttpStatus;
  view.Failures = row.Failures;
  view.LastOkAt = timeOf(row.LastOkAt);
  view.LastPostAt = timeOf(row.LastPostAt);
  // The post and its quiet days are filled together, so a feed without a dated post has neither.
  if (row.LastPostAt >= 0) {
    view.LastPost = message::FeedPostView{row.LastPostTitle, row.LastPostUrl};
    // Only full days count: a post 60 hours old gives 2. A post dated in the future would give a
    // negative number, which is raised to 0.
    view.QuietDays = std::max<std::int64_t>(0, (nowMs - row.LastPostAt) / kDayMs);
  }
  view.Gone = row.Gone != 0;
  return view;
}

core::Awaitable<utils::RespValue> AdminFeedsLogic(web::Context&, message::BaseReqInter&) {
  std::vector<dao::FeedViewRow> rows;
  if (core::Error err = co_await dao::QueryFeedViews(std::nullopt, rows)) {
    logFailure("reading the feeds", err);
    co_return consts::SystemErrorRespHeader;
  }
  message::AdminFeedsResp resp{consts::SuccessRespHeader, {}};
  // One time is used for the whole list, so quiet days are measured from the same moment in each
  // row.
  const std::int64_t now = nowMs();
  for (const dao::FeedViewRow& row : rows) resp.Feeds.push_back(FeedViewOf(row, now));
  co_return resp;
}

core::Awaitable<utils::RespValue> AdminFeedAddressLogic(web::Context&, message::BaseReqInter& req) {
  const auto& address = static_cast<message::AdminFeedAddressReq&>(req);
  bool found = false;
  // An empty address in the request is passed on as none rather than as an empty text.
  const std::optional<std::string> url =
      address.FeedUrl.empty() ? std::nullopt : std::optional<std::string>(address.FeedUrl);
  if (core::Error err = co_await dao::SetFeedAddress(address.ID, url, found)) {
    logFailure("setting a feed's address", err);
    co_return consts::SystemErrorRespHeader;
  }
  // An unknown link is not an error of the store; it comes back through found and becomes a
  // parameter error.
  if (!found) co_return consts::ParamErrorRespHeader;
  co_return co_await feedAnswer(address.ID);
}

core::Awaitable<utils::RespValue> AdminFeedFetchLogic(feeds::Scheduler& fetcher, std::int64_t id) {
  // Awaited apart from the switch, as GCC 12 miscompiles a co_await in a switch's condition.
  const feeds::FetchNowEnd end = co_await fetcher.FetchNow(id);
  switch (end) {
    // Only a finished fetch goes on to read the feed; the other outcomes have answered by then.
    case feeds::FetchNowEnd::kFetched:
      break;
    case feeds::FetchNowEnd::kUnknown:
      co_return consts::ParamErrorRespHeader;
    case feeds::FetchNowEnd::kBusy:
      co_return kBusyRespHeader;
    case feeds::FetchNowEnd::kStopped:
    case feeds::FetchNowEnd::kFailed:
      co_return consts::SystemErrorRespHeader;
  }
  co_return co_await feedAnswer(id);
}

}  // namespace server
