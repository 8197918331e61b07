#pragma once

#include <curl/curl.h>

#include "outbound/fetch.hpp"

namespace outbound {

// How an HTTP transfer ended, as far as its outcome goes.
struct TransferEnd {
  CURLcode code = CURLE_OK;
  long httpStatus = 0;       // the final answer's; 0 when none came
  bool refused = false;      // the address rule refused a connection
  bool bodyCut = false;      // cut at its cap, which ends the transfer with a write error that is no failure
  bool conditional = false;  // validators were sent
};

Outcome OutcomeOf(const TransferEnd& end);

// What a finished mail transfer amounts to: curl's code and the server's
// last reply code (0 when none came).
Outcome MailOutcomeOf(CURLcode code, long replyCode);

}  // namespace outbound
