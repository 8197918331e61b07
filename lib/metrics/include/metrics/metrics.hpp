#pragma once

// The process's metrics, exported in the Prometheus text format. Every call
// is safe from any thread; label values come from fixed sets (registered
// routes, result codes, store names), never from what a client sends.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace metrics {

// The label of every request that matched no route.
inline constexpr std::string_view kUnmatched = "unmatched";

// One answered request: `listener` names the port ("public", "operator"),
// `route` the registered path (empty: kUnmatched), `outcome` the result code.
void ObserveRequest(std::string_view listener, std::string_view route, int outcome, std::chrono::nanoseconds latency);

// The client connections the transport holds open, read when the metrics
// are scraped.
void SetConnectionProbe(std::function<long()> probe);

// A failed database statement, counted by the store that ran it.
void DatabaseError(std::string_view store);

// The pool's connections, read when the metrics are scraped.
struct PoolStats {
  std::size_t open = 0;
  std::size_t idle = 0;
  std::size_t waiting = 0;
};
void SetPoolProbe(std::function<PoolStats()> probe);

// Output lines the log's writer dropped because their reader was too slow,
// by stream, read when the metrics are scraped.
struct DroppedLines {
  std::uint64_t standardOutput = 0;
  std::uint64_t standardError = 0;
};
void SetDroppedLinesProbe(std::function<DroppedLines()> probe);

// One finished check of a link by its outcome word, and the time it took;
// with the count of links failing now, set by the checker. Their series
// appear on the first call only (none while nothing is checked).
void ObserveLinkCheck(std::string_view outcome, std::chrono::milliseconds elapsed);
void SetLinksFailing(std::int64_t count);

// One try of a notification by its channel and outcome word, and what
// waits in the outbox as last measured: the rows, and the seconds the one
// waiting longest has waited. Their series appear on the first call only.
void ObserveNotificationTry(std::string_view channel, std::string_view outcome);
void SetNotificationsWaiting(std::int64_t waiting, std::int64_t oldestSeconds);

// One finished fetch of a feed by its outcome word ("not_modified" for a
// 304), with the posts it stored for the first time; with the count of
// feeds failing now. Their series appear on the first call only.
void ObserveFeedFetch(std::string_view outcome, std::int64_t postsStored);
void SetFeedsFailing(std::int64_t count);

// One finished fetch of an avatar by its outcome word, and the links with a
// kept avatar as last counted. Their series appear on the first call only.
void ObserveAvatarFetch(std::string_view outcome);
void SetAvatarsKept(std::int64_t count);

// Every series in the text exposition format (version 0.0.4).
std::string Scrape();

// The store's name from a function signature as the compiler spells it:
// "core::Error dao::AddTag(const std::string&)" gives "AddTag".
std::string_view StoreName(std::string_view functionSignature);

}  // namespace metrics
