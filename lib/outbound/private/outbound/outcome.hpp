#pragma once

#include <curl/curl.h>

#include "outbound/fetch.hpp"

namespace outbound {

// What a finished transfer amounts to: curl's code, the final status, whether
// the address rule refused a connection, whether the body was cut at its cap
// (which ends the transfer with a write error that is no failure).
Outcome OutcomeOf(CURLcode code, long httpStatus, bool refused, bool bodyCut);

// What a finished mail transfer amounts to: curl's code and the server's
// last reply code (0 when none came).
Outcome MailOutcomeOf(CURLcode code, long replyCode);

}  // namespace outbound
