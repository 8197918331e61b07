#include "outbound/outcome_of.hpp"

namespace outbound {

std::string_view OutcomeWord(Outcome outcome) {
  switch (outcome) {
    case Outcome::kOk:
      return "ok";
    case Outcome::kHttpStatus:
      return "http_status";
    case Outcome::kDns:
      return "dns";
    case Outcome::kConnect:
      return "connect";
    case Outcome::kTls:
      return "tls";
    case Outcome::kTimeout:
      return "timeout";
    case Outcome::kTooManyRedirects:
      return "too_many_redirects";
    case Outcome::kRefusedAddress:
      return "refused_address";
    case Outcome::kBadUrl:
      return "bad_url";
    case Outcome::kTooLarge:
      return "too_large";
    case Outcome::kNotModified:
      return "not_modified";
    case Outcome::kRejected:
      return "rejected";
    case Outcome::kStopped:
      return "stopped";
  }
  return "connect";
}

namespace {

Outcome failureOf(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return Outcome::kDns;
    case CURLE_OPERATION_TIMEDOUT:
      return Outcome::kTimeout;
    case CURLE_TOO_MANY_REDIRECTS:
      return Outcome::kTooManyRedirects;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return Outcome::kBadUrl;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
      return Outcome::kTls;
    default:
      // Refused connections, broken ones, answers that are no HTTP.
      return Outcome::kConnect;
  }
}

}  // namespace

Outcome OutcomeOf(const TransferEnd& end) {
  if (end.code == CURLE_OK || (end.code == CURLE_WRITE_ERROR && end.bodyCut)) {
    if (end.httpStatus >= 200 && end.httpStatus < 300) return end.bodyCut ? Outcome::kTooLarge : Outcome::kOk;
    return end.httpStatus == 304 && end.conditional ? Outcome::kNotModified : Outcome::kHttpStatus;
  }
  if (end.refused && end.code == CURLE_COULDNT_CONNECT) return Outcome::kRefusedAddress;
  return failureOf(end.code);
}

Outcome MailOutcomeOf(CURLcode code, long replyCode) {
  if (code == CURLE_OK) return Outcome::kOk;
  if (code == CURLE_LOGIN_DENIED) return Outcome::kRejected;
  // curl ends an SMTP command answered with an error reply this way.
  const bool refusal = code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR || code == CURLE_WEIRD_SERVER_REPLY;
  // The last reply tells a refusal from a broken connection: a receive error after a 550 is
  // kRejected, after a 250 it falls through to kConnect.
  if (refusal && replyCode >= 400) return Outcome::kRejected;
  return failureOf(code);
}

}  // namespace outbound
