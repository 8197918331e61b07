/*
 * Checks three functions by plain calls, with no transfer made: two turn the way a transfer ended
 * into an Outcome, one for HTTP and one for mail, and the third gives an Outcome its word. The two
 * mappings run from tables walked in a loop, and EXPECT_EQ lets the later rows run after a wrong
 * one. Several rows repeat a code and change one other field, which pins down what decides when
 * fields disagree.
 */
#include "outbound/outcome_of.hpp"

#include <gtest/gtest.h>

namespace outbound {
namespace {

// The codes the live tests cannot bring about on loopback.
TEST(OutcomeTest, MapsCurlsCodesToOutcomes) {
  struct Case {
    TransferEnd end;
    Outcome outcome;
  };
  // A bad status outranks a cut body: a write error with bodyCut is kTooLarge at 200 but
  // kHttpStatus at 503. Without bodyCut the same error is kConnect. A 304 is kNotModified only if
  // conditional is set, and refused changes a failed connect but not a time-out.
  const Case cases[] = {
      {{.code = CURLE_OK, .httpStatus = 200}, Outcome::kOk},
      {{.code = CURLE_OK, .httpStatus = 301}, Outcome::kHttpStatus},
      {{.code = CURLE_OK, .httpStatus = 304}, Outcome::kHttpStatus},
      {{.code = CURLE_OK, .httpStatus = 304, .conditional = true}, Outcome::kNotModified},
      {{.code = CURLE_OK, .httpStatus = 200, .conditional = true}, Outcome::kOk},
      {{.code = CURLE_WRITE_ERROR, .httpStatus = 200, .bodyCut = true}, Outcome::kTooLarge},
      {{.code = CURLE_WRITE_ERROR, .httpStatus = 503, .bodyCut = true}, Outcome::kHttpStatus},
      {{.code = CURLE_WRITE_ERROR, .httpStatus = 200}, Outcome::kConnect},
      {{.code = CURLE_COULDNT_RESOLVE_HOST}, Outcome::kDns},
      {{.code = CURLE_COULDNT_CONNECT}, Outcome::kConnect},
      {{.code = CURLE_COULDNT_CONNECT, .refused = true}, Outcome::kRefusedAddress},
      {{.code = CURLE_OPERATION_TIMEDOUT, .refused = true}, Outcome::kTimeout},
      {{.code = CURLE_RECV_ERROR}, Outcome::kConnect},
      {{.code = CURLE_GOT_NOTHING}, Outcome::kConnect},
      {{.code = CURLE_SSL_CONNECT_ERROR}, Outcome::kTls},
      {{.code = CURLE_PEER_FAILED_VERIFICATION}, Outcome::kTls},
      {{.code = CURLE_UNSUPPORTED_PROTOCOL}, Outcome::kBadUrl},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OutcomeOf(c.end), c.outcome) << curl_easy_strerror(c.end.code) << ", status " << c.end.httpStatus;
  }
}

TEST(OutcomeTest, MapsAMailTransfersEnd) {
  struct Case {
    CURLcode code;
    long reply;
    Outcome outcome;
  };
  // The reply code does not decide alone: 250 is kOk after CURLE_OK but kTls after
  // CURLE_USE_SSL_FAILED.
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

// Nothing here walks the enum, so a new outcome needs its own line to be checked.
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
  EXPECT_EQ(OutcomeWord(Outcome::kTooLarge), "too_large");
  EXPECT_EQ(OutcomeWord(Outcome::kNotModified), "not_modified");
  EXPECT_EQ(OutcomeWord(Outcome::kRejected), "rejected");
  EXPECT_EQ(OutcomeWord(Outcome::kStopped), "stopped");
}

}  // namespace
}  // namespace outbound
