/*
 * Feeds tables of curl results to OutcomeOf and MailOutcomeOf and compares the Outcome that comes
 * back, then checks the word OutcomeWord gives for each Outcome listed. No transfer is started:
 * the codes, statuses and flags are handed in directly, so a row can hold a combination that is
 * hard to bring about on a real connection.
 */
#include "outbound/outcome.hpp"

#include <gtest/gtest.h>

namespace outbound {
namespace {

// The codes the live tests cannot bring about on loopback.
TEST(OutcomeTest, MapsCurlsCodesToOutcomes) {
  struct Case {
    CURLcode code;
    long status;
    bool refused;
    bool cut;
    Outcome outcome;
  };
  // Rows with the same code differ in one input, to show what decides. A write error with cut set
  // is judged by its status (200 gives kOk, 503 kHttpStatus), but without cut it is kConnect even
  // at 200. The refused flag changes a failed connect to kRefusedAddress, yet a time-out stays
  // kTimeout.
  const Case cases[] = {
      {CURLE_OK, 200, false, false, Outcome::kOk},
      {CURLE_OK, 301, false, false, Outcome::kHttpStatus},
      {CURLE_WRITE_ERROR, 200, false, true, Outcome::kOk},
      {CURLE_WRITE_ERROR, 503, false, true, Outcome::kHttpStatus},
      {CURLE_WRITE_ERROR, 200, false, false, Outcome::kConnect},
      {CURLE_COULDNT_RESOLVE_HOST, 0, false, false, Outcome::kDns},
      {CURLE_COULDNT_CONNECT, 0, false, false, Outcome::kConnect},
      {CURLE_COULDNT_CONNECT, 0, true, false, Outcome::kRefusedAddress},
      {CURLE_OPERATION_TIMEDOUT, 0, true, false, Outcome::kTimeout},
      {CURLE_RECV_ERROR, 0, false, false, Outcome::kConnect},
      {CURLE_GOT_NOTHING, 0, false, false, Outcome::kConnect},
      {CURLE_SSL_CONNECT_ERROR, 0, false, false, Outcome::kTls},
      {CURLE_PEER_FAILED_VERIFICATION, 0, false, false, Outcome::kTls},
      {CURLE_UNSUPPORTED_PROTOCOL, 0, false, false, Outcome::kBadUrl},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OutcomeOf(c.code, c.status, c.refused, c.cut), c.outcome) << curl_easy_strerror(c.code);
  }
}

TEST(OutcomeTest, MapsAMailTransfersEnd) {
  struct Case {
    CURLcode code;
    long reply;
    Outcome outcome;
  };
  // The reply separates the two send errors: 550 gives kRejected, 0 gives kConnect. A failed TLS
  // upgrade stays kTls although the last reply was a good 250.
  const Case cases[] = {
      {CURLE_OK, 250, Outcome::kOk},
      {CURLE_LOGIN_DENIED, 535, Outcome::kRejected},
      {CURLE_SEND_ERROR, 550, Outcome::kRejected},  // a recipient or the message refused
      {CURLE_SEND_ERROR, 0, Outcome::kConnect},     // the connection broke
      {CURLE_USE_SSL_FAILED, 250, Outcome::kTls},   // no STARTTLS offered while required
      {CURLE_COULDNT_CONNECT, 0, Outcome::kConnect},
      {CURLE_OPERATION_TIMEDOUT, 0, Outcome::kTimeout},
      {CURLE_PEER_FAILED_VERIFICATION, 0, Outcome::kTls},
  };
  for (const Case& c : cases) EXPECT_EQ(MailOutcomeOf(c.code, c.reply), c.outcome) << curl_easy_strerror(c.code);
}

// Compares the whole word, so a changed spelling fails here. An Outcome added later needs its own
// line.
TEST(OutcomeTest, WritesTheOutcomesWords) {
  EXPECT_EQ(OutcomeWord(Outcome::kOk), "ok");
  EXPECT_EQ(OutcomeWord(Outcome::kHttpStatus), "http_status");
  EXPECT_EQ(OutcomeWord(Outcome::kDns), "dns");
  EXPECT_EQ(OutcomeWord(Outcome::kConnect), "connect");
  EXPECT_EQ(OutcomeWord(Outcome::kTls), "tls");
  EXPECT_EQ(OutcomeWord(Outcome::kTimeout), "timeout");
  EXPECT_EQ(OutcomeWord(Outcome::kTooManyRedirects), "too_many_redirects");
  EXPECT_EQ(OutcomeWord(Outcome::kRefusedAddress), "refused_address");
  EXPECT_EQ(OutcomeWord(Outcome::kBadUrl), "bad_url");
  EXPECT_EQ(OutcomeWord(Outcome::kRejected), "rejected");
  EXPECT_EQ(OutcomeWord(Outcome::kStopped), "stopped");
}

}  // namespace
}  // namespace outbound
