/*
 * Keeps the process's counters, gauges and histograms in one registry and renders them as text.
 * Observations go to their series from the calling thread, while the connection, pool and
 * dropped-line figures are pulled through stored probes when Scrape runs. It all hangs off a
 * single Series object built on first use; the groups for link checks, notifications, feeds and
 * avatars are registered later, by the first call that touches them. Requests take a further path,
 * through a cache that leads from listener, route and code to series found before. A probe has to
 * be set before a scrape can show its figures; until then they read zero.
 */
#include "metrics/metrics.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include <prometheus/counter.h>
#include <prometheus/family.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

namespace metrics {

namespace {

using prometheus::BuildCounter;
using prometheus::BuildGauge;
using prometheus::BuildHistogram;

// Upper bounds of the latency buckets, in seconds.
const prometheus::Histogram::BucketBoundaries kLatencyBuckets{0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025,
                                                              0.05,   0.1,   0.25,   0.5,   1,    2.5};

// Upper bounds of the link check buckets, in seconds (a check takes up to 15 s
// for its page and as long for its image).
const prometheus::Histogram::BucketBoundaries kCheckBuckets{0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 15, 30};

// The link checker's series, registered on first use.
struct CheckSeries {
  // The empty label set in Add({}) creates the one unlabelled series at once, so the histogram and
  // the gauge are exported at zero from registration on. The counter family gets its series later,
  // one per outcome, as ObserveLinkCheck names them.
  explicit CheckSeries(prometheus::Registry& registry)
      : checks(BuildCounter()
                   .Name("brindlet_link_checks_total")
                   .Help("Finished link checks by outcome")
                   .Register(registry)),
        duration(BuildHistogram()
                     .Name("brindlet_link_check_duration_seconds")
                     .Help("Time a link check took")
                     .Register(registry)
                     .Add({}, kCheckBuckets)),
        failing(BuildGauge()
                    .Name("brindlet_links_failing")
                    .Help("Links whose last check failed")
                    .Register(registry)
                    .Add({})) {}
  // The references point at objects the registry owns, so this struct must not be used after the
  // registry is gone. Series keeps both and declares the registry first, which makes it the last
  // to be destroyed.
  prometheus::Family<prometheus::Counter>& checks;
  prometheus::Histogram& duration;
  prometheus::Gauge& failing;
};

// The notifications' series, registered on first use.
struct NotifySeries {
  explicit NotifySeries(prometheus::Registry& registry)
      : deliveries(BuildCounter()
                       .Name("brindlet_notifications_deliveries_total")
                       .Help("Tries of notifications by channel and outcome")
                       .Register(registry)),
        waiting(BuildGauge()
                    .Name("brindlet_notifications_waiting")
                    .Help("Notifications waiting to be delivered")
                    .Register(registry)
                    .Add({})),
        oldestWaiting(BuildGauge()
                          .Name("brindlet_notifications_oldest_waiting_seconds")
                          .Help("Seconds the notification waiting longest has waited")
                          .Register(registry)
                          .Add({})) {}
  prometheus::Family<prometheus::Counter>& deliveries;
  prometheus::Gauge& waiting;
  prometheus::Gauge& oldestWaiting;
};

// The feeds' series, registered on first use.
struct FeedSeries {
  explicit FeedSeries(prometheus::Registry& registry)
      : fetches(BuildCounter()
                    .Name("brindlet_feed_fetches_total")
                    .Help("Finished fetches of the links' feeds by outcome")
                    .Register(registry)),
        posts(BuildCounter()
                  .Name("brindlet_feed_posts_stored_total")
                  .Help("Posts read from the feeds and stored for the first time")
                  .Register(registry)
                  .Add({})),
        failing(BuildGauge()
                    .Name("brindlet_feeds_failing")
                    .Help("Feeds whose last fetch failed")
                    .Register(registry)
                    .Add({})) {}
  prometheus::Family<prometheus::Counter>& fetches;
  // Unlabelled, unlike the fetches: posts are summed over all outcomes.
  prometheus::Counter& posts;
  prometheus::Gauge& failing;
};

// The kept avatars' series, registered on first use.
struct AvatarSeries {
  explicit AvatarSeries(prometheus::Registry& registry)
      : fetches(BuildCounter()
                    .Name("brindlet_avatar_fetches_total")
                    .Help("Finished avatar fetches by outcome")
                    .Register(registry)),
        kept(BuildGauge().Name("brindlet_avatars_kept").Help("Links with a kept avatar").Register(registry).Add({})) {}
  prometheus::Family<prometheus::Counter>& fetches;
  prometheus::Gauge& kept;
};

// Members are initialised in the order of their declaration, and the families below register
// themselves through *registry, so the registry has to stay the first member.
struct Series {
  std::shared_ptr<prometheus::Registry> registry = std::make_shared<prometheus::Registry>();
  prometheus::Family<prometheus::Counter>& requests = BuildCounter()
                                                          .Name("brindlet_requests_total")
                                                          .Help("Answered requests by listener, route and outcome")
                                                          .Register(*registry);
  // Carries no result code, unlike the request counter: a histogram exports a line per bucket, and
  // a code label would multiply them all by the number of codes.
  prometheus::Family<prometheus::Histogram>& latency = BuildHistogram()
                                                           .Name("brindlet_request_duration_seconds")
                                                           .Help("Time to answer a request, by listener and route")
                                                           .Register(*registry);
  prometheus::Gauge& connections =
      BuildGauge().Name("brindlet_connections_open").Help("Client connections open").Register(*registry).Add({});
  prometheus::Family<prometheus::Gauge>& pool =
      BuildGauge().Name("brindlet_pool_connections").Help("Database pool connections by state").Register(*registry);
  prometheus::Family<prometheus::Counter>& databaseErrors = BuildCounter()
                                                                .Name("brindlet_database_errors_total")
                                                                .Help("Failed database statements by store")
                                                                .Register(*registry);
  prometheus::Gauge& uptime = BuildGauge()
                                  .Name("brindlet_uptime_seconds")
                                  .Help("Seconds since the process started")
                                  .Register(*registry)
                                  .Add({});
  prometheus::Family<prometheus::Counter>& droppedLines =
      BuildCounter()
          .Name("brindlet_log_lines_dropped_total")
          .Help("Output lines dropped because their reader was too slow, by stream")
          .Register(*registry);
  // Taken when the Series is built, so the uptime counts from the first call into this code.
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  // Each flag guards the pointer after it. Read the pointer through its accessor function, since
  // call_once is what makes the finished object visible to other threads.
  std::once_flag checkSeriesOnce;
  std::unique_ptr<CheckSeries> checkSeries;
  std::once_flag notifySeriesOnce;
  std::unique_ptr<NotifySeries> notifySeries;
  std::once_flag feedSeriesOnce;
  std::unique_ptr<FeedSeries> feedSeries;
  std::once_flag avatarSeriesOnce;
  std::unique_ptr<AvatarSeries> avatarSeries;

  // Guards the three probes below and is held while Scrape runs them. A probe must therefore not
  // call Scrape or a probe setter, which would lock this mutex twice on one thread. In return,
  // once a setter has returned, the probe it replaced is no longer running.
  std::mutex probeMutex;
  std::function<PoolStats()> poolProbe;
  std::function<long()> connectionProbe;
  std::function<DroppedLines()> droppedLinesProbe;
};

// A counter brought up to a total counted elsewhere.
void CountUpTo(prometheus::Counter& counter, std::uint64_t total) {
  // A counter may only rise, so the difference is added instead of the total being set: at 7 with
  // a total of 10 it gains 3, and with a total of 4 it stays at 7. Reading and adding are two
  // steps, so callers must hold a common lock (Scrape holds probeMutex); otherwise two of them
  // could both add the same 3.
  const double more = static_cast<double>(total) - counter.Value();
  if (more > 0) counter.Increment(more);
}

// The series of one (listener, route, outcome), found once and kept: the
// registry's own lookup builds and hashes a label map under one lock.
struct RequestSeries {
  // Borrowed from the families, which keep a series until it is removed, and nothing here removes
  // one. Entries that differ only in their code share one histogram.
  prometheus::Counter* requests;
  prometheus::Histogram* latency;
};

// Together with std::equal_to<>, the is_transparent mark lets the cache be searched with a
// string_view, so a hit allocates no key string. It relies on a string and a view of the same text
// having equal hashes, which the standard guarantees.
struct KeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};

class RequestSeriesCache {
 public:
  // A hit costs a shared lock and one lookup. On a miss the series are fetched from the families
  // with no cache lock held, so two threads may miss on the same key together; Add returns the
  // existing series for labels it already knows, so both get the same pointers.
  RequestSeries Find(Series& s, std::string_view listener, std::string_view route, int outcome) {
    char buffer[512];
    const std::string_view key = Key(buffer, sizeof buffer, listener, route, outcome);
    // An empty key means the text did not fit the buffer. Such a request skips the cache here and
    // below, but is still counted through the families.
    if (!key.empty()) {
      std::shared_lock lock(mutex_);
      if (auto found = cache_.find(key); found != cache_.end()) return found->second;
    }
    const std::string routeLabel(route);
    const std::string listenerLabel(listener);
    RequestSeries series{
        &s.requests.Add({{"listener", listenerLabel}, {"route", routeLabel}, {"code", std::to_string(outcome)}}),
        &s.latency.Add({{"listener", listenerLabel}, {"route", routeLabel}}, kLatencyBuckets)};
    if (!key.empty()) {
      std::unique_lock lock(mutex_);
      // The key views the stack buffer, so the map needs its own copy. If another thread stored
      // the key first, emplace leaves that equal entry in place.
      cache_.emplace(std::string(key), series);
    }
    return series;
  }

 private:
  // "listener route code" in the buffer; empty when it does not fit.
  static std::string_view Key(char* buffer, std::size_t size, std::string_view listener, std::string_view route,
                              int outcome) {
    // Named so that it outlives the loop, whose last part is a view of it.
    const std::string code = std::to_string(outcome);
    std::size_t used = 0;
    for (std::string_view part :
         {listener, std::string_view(" "), route, std::string_view(" "), std::string_view(code)}) {
      // The subtraction cannot wrap, as used never exceeds size. "public", "/tags" and 200 give
      // the 16 characters "public /tags 200". The listener must hold no blank: "a b" with route
      // "c" would share a key with "a" and route "b c".
      if (part.size() > size - used) return {};
      std::copy_n(part.data(), part.size(), buffer + used);
      used += part.size();
    }
    return {buffer, used};
  }

  std::shared_mutex mutex_;
  std::unordered_map<std::string, RequestSeries, KeyHash, std::equal_to<>> cache_;
};

Series& series() {
  // Initialisation of a local static is thread-safe, so simultaneous first callers get the same
  // finished object.
  static Series s;
  return s;
}

CheckSeries& checkSeries() {
  Series& s = series();
  // Simultaneous first callers wait here until the series are registered. If the constructor
  // throws, the flag stays unset and the next call tries again. The three accessors below work the
  // same way.
  std::call_once(s.checkSeriesOnce, [&s] { s.checkSeries = std::make_unique<CheckSeries>(*s.registry); });
  return *s.checkSeries;
}

NotifySeries& notifySeries() {
  Series& s = series();
  std::call_once(s.notifySeriesOnce, [&s] { s.notifySeries = std::make_unique<NotifySeries>(*s.registry); });
  return *s.notifySeries;
}

FeedSeries& feedSeries() {
  Series& s = series();
  std::call_once(s.feedSeriesOnce, [&s] { s.feedSeries = std::make_unique<FeedSeries>(*s.registry); });
  return *s.feedSeries;
}

AvatarSeries& avatarSeries() {
  Series& s = series();
  std::call_once(s.avatarSeriesOnce, [&s] { s.avatarSeries = std::make_unique<AvatarSeries>(*s.registry); });
  return *s.avatarSeries;
}

}  // namespace

void ObserveAvatarFetch(std::string_view outcome) {
  // Add finds the counter with these labels or creates it at zero, so a new outcome word needs no
  // registration beforehand.
  avatarSeries().fetches.Add({{"outcome", std::string(outcome)}}).Increment();
}

void SetAvatarsKept(std::int64_t count) { avatarSeries().kept.Set(static_cast<double>(count)); }

void ObserveNotificationTry(std::string_view channel, std::string_view outcome) {
  notifySeries().deliveries.Add({{"channel", std::string(channel)}, {"outcome", std::string(outcome)}}).Increment();
}

void SetNotificationsWaiting(std::int64_t waiting, std::int64_t oldestSeconds) {
  NotifySeries& n = notifySeries();
  // The two gauges are set one after the other without a lock, so a scrape in between can pair the
  // new count with the previous age.
  n.waiting.Set(static_cast<double>(waiting));
  n.oldestWaiting.Set(static_cast<double>(oldestSeconds));
}

void ObserveLinkCheck(std::string_view outcome, std::chrono::milliseconds elapsed) {
  CheckSeries& c = checkSeries();
  c.checks.Add({{"outcome", std::string(outcome)}}).Increment();
  // Prometheus durations are in seconds: 1500 ms is observed as 1.5 and falls in the bucket
  // bounded by 2.5.
  c.duration.Observe(std::chrono::duration<double>(elapsed).count());
}

void SetLinksFailing(std::int64_t count) { checkSeries().failing.Set(static_cast<double>(count)); }

void ObserveFeedFetch(std::string_view outcome, std::int64_t postsStored) {
  FeedSeries& f = feedSeries();
  f.fetches.Add({{"outcome", std::string(outcome)}}).Increment();
  // A fetch that stored nothing leaves the counter alone; its series already exists at its present
  // value.
  if (postsStored > 0) f.posts.Increment(static_cast<double>(postsStored));
}

void SetFeedsFailing(std::int64_t count) { feedSeries().failing.Set(static_cast<double>(count)); }

void ObserveRequest(std::string_view listener, std::string_view route, int outcome, std::chrono::nanoseconds latency) {
  static RequestSeriesCache cache;
  // The empty route is replaced before the key is built, so unmatched requests share an entry per
  // listener and code.
  const RequestSeries found = cache.Find(series(), listener, route.empty() ? kUnmatched : route, outcome);
  found.requests->Increment();
  found.latency->Observe(std::chrono::duration<double>(latency).count());
}

void SetConnectionProbe(std::function<long()> probe) {
  Series& s = series();
  std::lock_guard lock(s.probeMutex);
  // An empty function withdraws the probe, and the next scrape reports zero connections.
  s.connectionProbe = std::move(probe);
}

void DatabaseError(std::string_view store) { series().databaseErrors.Add({{"store", std::string(store)}}).Increment(); }

void SetPoolProbe(std::function<PoolStats()> probe) {
  Series& s = series();
  std::lock_guard lock(s.probeMutex);
  s.poolProbe = std::move(probe);
}

void SetDroppedLinesProbe(std::function<DroppedLines()> probe) {
  Series& s = series();
  std::lock_guard lock(s.probeMutex);
  s.droppedLinesProbe = std::move(probe);
}

std::string Scrape() {
  Series& s = series();
  {
    // One lock covers reading the probes and writing their series, so simultaneous scrapes take
    // turns here. A slow probe holds up other scrapes and the setters, but not the Observe
    // functions.
    std::lock_guard lock(s.probeMutex);
    const PoolStats stats = s.poolProbe ? s.poolProbe() : PoolStats{};
    s.pool.Add({{"state", "open"}}).Set(static_cast<double>(stats.open));
    s.pool.Add({{"state", "idle"}}).Set(static_cast<double>(stats.idle));
    s.pool.Add({{"state", "waiting"}}).Set(static_cast<double>(stats.waiting));
    s.connections.Set(static_cast<double>(s.connectionProbe ? s.connectionProbe() : 0));
    // Without a probe both totals are zero and CountUpTo adds nothing, though Add still makes the
    // two series appear.
    const DroppedLines dropped = s.droppedLinesProbe ? s.droppedLinesProbe() : DroppedLines{};
    CountUpTo(s.droppedLines.Add({{"stream", "stdout"}}), dropped.standardOutput);
    CountUpTo(s.droppedLines.Add({{"stream", "stderr"}}), dropped.standardError);
  }
  // The steady clock keeps the uptime from jumping when the system's time is changed.
  s.uptime.Set(std::chrono::duration<double>(std::chrono::steady_clock::now() - s.started).count());
  // Collecting comes last, so that the text holds the values just written.
  return prometheus::TextSerializer().Serialize(s.registry->Collect());
}

std::string_view StoreName(std::string_view signature) {
  // The parameters go first, since they may hold blanks and "::" of their own: with "(const
  // std::string&)" left on, the steps below would end at "string&)". Without a parenthesis, find
  // gives npos and the whole text stays.
  signature = signature.substr(0, signature.find('('));
  // Drops the return type. An unscoped function needs this step: "core::Error Ping" would
  // otherwise come out as "Error Ping".
  if (const std::size_t blank = signature.rfind(' '); blank != std::string_view::npos) {
    signature.remove_prefix(blank + 1);
  }
  if (const std::size_t scope = signature.rfind("::"); scope != std::string_view::npos) {
    signature.remove_prefix(scope + 2);
  }
  // Still a view into the caller's text, so it is valid only as long as that text is.
  return signature;
}

}  // namespace metrics
