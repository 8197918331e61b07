/*
 * Checks the rules of webhook delivery: how long to wait before a retry, how a body is signed, and
 * what the request looks like. A row becomes a JSON body, the body is signed with the key, and the
 * signature goes out as a header beside the event name and delivery id. These are plain function
 * calls, so nothing is sent.
 */
#include <gtest/gtest.h>

#include <string>

#include "notify/retry.hpp"
#include "notify/webhook.hpp"

namespace {

TEST(NotifyRetry, DoublesFromTheFirstDelayUpToSixHours) {
  EXPECT_EQ(notify::RetryDelaySeconds(60, 1), 60);
  EXPECT_EQ(notify::RetryDelaySeconds(60, 2), 120);
  EXPECT_EQ(notify::RetryDelaySeconds(60, 3), 240);
  // The delay is the first delay times 2 to the power of attempt minus one. Attempt 9 gives 60 *
  // 256 = 15360 seconds, still below the cap of 21600.
  EXPECT_EQ(notify::RetryDelaySeconds(60, 9), 60 * 256);
  EXPECT_EQ(notify::RetryDelaySeconds(60, 10), 6 * 3600);  // 60 * 512 would pass six hours
  // Doubling 999 times would overflow an integer, so the cap has to hold for very large attempt
  // numbers too.
  EXPECT_EQ(notify::RetryDelaySeconds(60, 1000), 6 * 3600);
  EXPECT_EQ(notify::RetryDelaySeconds(1, 4), 8);
}

// RFC 4231, test case 2.
TEST(NotifyWebhook, SignsWithHmacSha256) {
  EXPECT_EQ(notify::HmacSha256Hex("Jefe", "what do ya want for nothing?"),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

dao::NotificationRow sampleRow() {
  dao::NotificationRow row;
  row.DeliveryId = "0123456789abcdef0123456789abcdef";
  row.Event = "link.shown";
  row.LinkId = 7;
  // The quotes and the line break are there to exercise JSON escaping.
  row.SiteName = "A \"blog\"\r\nBcc: x@example.org";
  row.SiteLink = "https://blog.example/";
  row.LinkStatus = 2;
  row.Time = "2026-12-21T06:00:00Z";
  return row;
}

TEST(NotifyWebhook, BodyIsTheEventAsJson) {
  // In these raw literals \" and \r\n are backslash sequences, so the body must hold escapes and
  // no real line break. The member order is compared too.
  EXPECT_EQ(notify::WebhookBody(sampleRow()),
            R"({"id":"0123456789abcdef0123456789abcdef","event":"link.shown","time":"2026-12-21T06:00:00Z",)"
            R"("link":{"id":7,"siteName":"A \"blog\"\r\nBcc: x@example.org","link":"https://blog.example/",)"
            R"("status":2}})");
}

TEST(NotifyWebhook, RequestCarriesTheEventIdAndSignature) {
  const outbound::FetchRequest signed_ = notify::WebhookRequest("http://h/", "k", sampleRow());
  EXPECT_EQ(signed_.method, "POST");
  EXPECT_EQ(signed_.totalTimeout, std::chrono::milliseconds(10000));
  // The expected signature is computed over the body of this very request: a receiver can verify
  // it only against the bytes as sent. The order of the headers is part of the comparison.
  EXPECT_EQ(signed_.headers,
            (std::vector<std::string>{"Content-Type: application/json", "X-Brindlet-Event: link.shown",
                                      "X-Brindlet-Delivery: 0123456789abcdef0123456789abcdef",
                                      "X-Brindlet-Signature: sha256=" + notify::HmacSha256Hex("k", signed_.body)}));
  EXPECT_EQ(notify::WebhookRequest("http://h/", "", sampleRow()).headers.size(), 3u);
}

}  // namespace
