#pragma once

namespace feeds {

// Prepares libxml2 for the feeds: its parser set up, its errors silenced and
// every external entity or DTD refused, whatever the options of a parse.
// Idempotent; the readers call it.
void InitFeedParsers();

// Silences libxml2's errors on the calling thread (it keeps its handlers
// per thread) and makes sure of InitFeedParsers.
void PrepareXmlThread();

}  // namespace feeds
