/*
 * Checks how a function signature is cut down to a store name, and what Scrape prints after
 * figures were recorded. The metrics belong to the process, not to a test: figures recorded by one
 * test stay for the next. Exact counts and checks for absent series therefore depend on no earlier
 * test in the same process having touched the same series.
 */
#include "metrics/metrics.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

struct StoreCase {
  const char* signature;
  const char* store;
};

void PrintTo(const StoreCase& c, std::ostream* os) { *os << c.signature; }

class StoreNameTest : public testing::TestWithParam<StoreCase> {};

// The name is the last part before the parameter list. Neither the first nor the last "::" finds
// it: a return type such as boost::asio::awaitable and a parameter such as sql::Tx& contain some
// too.
TEST_P(StoreNameTest, NamesTheFunction) { EXPECT_EQ(metrics::StoreName(GetParam().signature), GetParam().store); }

// The store name doubles as the test's name, so it must be unique among the cases and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Signatures, StoreNameTest,
    testing::Values(StoreCase{"core::Error dao::AddTag(const std::string&)", "AddTag"},
                    StoreCase{"boost::asio::awaitable<core::Error, boost::asio::any_io_executor> "
                              "dao::DeleteTagByID(int64_t)",
                              "DeleteTagByID"},
                    StoreCase{"core::Error dao::{anonymous}::lookUpTag(sql::Tx&, int64_t, const char*)", "lookUpTag"},
                    StoreCase{"int main()", "main"}, StoreCase{"Plain", "Plain"}),
    [](const testing::TestParamInfo<StoreCase>& info) { return std::string(info.param.store); });

TEST(ScrapeTest, CountsUnderTheRouteOrUnmatched) {
  metrics::ObserveRequest("public", "/api/tag/list", 200, std::chrono::milliseconds(3));
  // An empty route is counted under "unmatched", so requests without a route share one series.
  metrics::ObserveRequest("public", "", 404, std::chrono::milliseconds(1));
  metrics::DatabaseError("AddTag");
  const std::string text = metrics::Scrape();
  EXPECT_NE(text.find(R"(brindlet_requests_total{code="200",listener="public",route="/api/tag/list"} 1)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"(brindlet_requests_total{code="404",listener="public",route="unmatched"} 1)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"(brindlet_database_errors_total{store="AddTag"} 1)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"(brindlet_pool_connections{state="waiting"} 0)"), std::string::npos) << text;
}

TEST(ScrapeTest, DroppedLinesAreTheProbesTotals) {
  // Before a probe is set, the series is already there at 0.
  EXPECT_NE(metrics::Scrape().find(R"(brindlet_log_lines_dropped_total{stream="stdout"} 0)"), std::string::npos);
  metrics::DroppedLines totals;
  metrics::SetDroppedLinesProbe([&totals] { return totals; });
  // The probe gives running totals, not increases: 3, 3, 40 must end at 40, where adding them up
  // would give 46. The line end in the searched text keeps 3 from matching a longer number such as
  // 30.
  for (const metrics::DroppedLines now :
       {metrics::DroppedLines{3, 0}, metrics::DroppedLines{3, 2}, metrics::DroppedLines{40, 2}}) {
    totals = now;
    const std::string text = metrics::Scrape();
    EXPECT_NE(
        text.find(R"(brindlet_log_lines_dropped_total{stream="stdout"} )" + std::to_string(now.standardOutput) + "\n"),
        std::string::npos)
        << text;
    EXPECT_NE(
        text.find(R"(brindlet_log_lines_dropped_total{stream="stderr"} )" + std::to_string(now.standardError) + "\n"),
        std::string::npos)
        << text;
  }
  // The probe refers to the local totals, so it has to be removed before they go out of scope, or
  // a later scrape would read a dead object.
  metrics::SetDroppedLinesProbe(nullptr);
}

TEST(ScrapeTest, NotificationSeriesAppearWithTheirFirstFigures) {
  // Holds only while nothing in this process has recorded a notification yet, so a test that does
  // so must not run earlier.
  EXPECT_EQ(metrics::Scrape().find("brindlet_notifications_"), std::string::npos);
  metrics::ObserveNotificationTry("webhook", "retry");
  metrics::ObserveNotificationTry("webhook", "retry");
  metrics::ObserveNotificationTry("webhook", "delivered");
  metrics::SetNotificationsWaiting(3, 125);
  const std::string text = metrics::Scrape();
  for (const char* line :
       {R"(brindlet_notifications_deliveries_total{channel="webhook",outcome="retry"} 2)",
        R"(brindlet_notifications_deliveries_total{channel="webhook",outcome="delivered"} 1)",
        "brindlet_notifications_waiting 3\n", "brindlet_notifications_oldest_waiting_seconds 125\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
}

}  // namespace
