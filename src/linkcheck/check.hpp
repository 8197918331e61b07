#pragma once

// One check of one link: its page (and its image) fetched through the
// outbound fetcher, and what came of it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "outbound/fetcher.hpp"

namespace linkcheck {

// The word of a check that the fetcher's stop ended; such a check is not
// recorded.
inline constexpr std::string_view kStopped = "stopped";

// What a check found.
struct CheckRecord {
  std::string outcome;  // "ok", "http_status", "dns", "connect", "tls", "timeout",
                        // "too_many_redirects", "refused_address", "bad_url" (or kStopped)
  long httpStatus = 0;  // of the final answer; 0 when none came
  std::string finalUrl;
  std::int64_t elapsedMs = 0;        // the page's fetches, the https→http fallback included
  std::optional<bool> backlink;      // none: unknown (no site_url, not HTML, a cut body, a failure)
  std::optional<std::string> image;  // none without an image link; else an outcome word or "not_image"
};

struct CheckTarget {
  std::string siteLink;
  std::string imgLink;
};

struct CheckOptions {
  std::string userAgent;
  std::string siteHost;                           // where a backlink points to; empty: no backlink check
  std::chrono::milliseconds totalTimeout{15000};  // for the page (both attempts) and again for the image
  // The image gets only what the page left of totalTimeout (a check that
  // somebody waits for); nothing left: its outcome is "timeout".
  bool imageSharesTimeout = false;
};

// Runs once, on the fetcher's worker thread (or on the calling thread after
// the fetcher's stop); the same rules as the fetcher's completions.
using CheckDone = std::function<void(CheckRecord)>;

// Checks the target: its page, then its image when it has one.
void Check(outbound::Fetcher& fetcher, const CheckOptions& options, CheckTarget target, CheckDone done);

}  // namespace linkcheck
