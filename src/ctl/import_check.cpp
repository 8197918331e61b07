/*
 * Checks and converts the times and the check object of an imported link before anything reaches
 * the database. CheckOfView fills a row field by field and goes on after a bad value, so one run
 * reports all the problems it can find. The row is therefore filled even when it was refused, and
 * the caller has to go by the returned bool.
 */
#include "ctl/import_check.hpp"

#include <algorithm>
#include <array>

#include "core/rfc3339.hpp"
#include "core/utf8_text.hpp"

namespace ctl {

namespace {

// What the DATETIME columns hold.
constexpr core::Instant kFirstTime{};
constexpr core::Instant kLastTime{253402300799, 999999999};  // 9999-12-31T23:59:59.999999999Z

// The outcome words the link checker writes.
constexpr std::array<std::string_view, 9> kOutcomes{
    "ok", "http_status", "dns", "connect", "tls", "timeout", "too_many_redirects", "refused_address", "bad_url"};

// The widths of the columns of `link_checks`.
constexpr std::size_t kMaxFinalUrlChars = 2048;

bool isOutcome(std::string_view word) { return std::find(kOutcomes.begin(), kOutcomes.end(), word) != kOutcomes.end(); }

// Cuts to whole milliseconds: 10 seconds and 123456789 nanoseconds give 10123.
std::int64_t epochMs(core::Instant at) { return at.unixSeconds * 1000 + at.nanos / 1000000; }

// A time of the check: none (absent) or RFC 3339 text.
bool checkTime(const std::optional<std::string>& text, std::int64_t& ms, std::string_view name,
               const std::string& where, Findings& refusals) {
  // Leaves ms as the caller set it, so a default has to be stored before the call.
  if (!text) return true;
  core::Instant at;
  if (!ParseStoredTime(*text, at)) {
    refusals.push_back(where + "check." + std::string(name) + " is no RFC 3339 date and time");
    return false;
  }
  ms = epochMs(at);
  return true;
}

}  // namespace

bool ParseStoredTime(std::string_view text, core::Instant& at) {
  return core::ParseRfc3339(text, at) && at >= kFirstTime && at <= kLastTime;
}

// The integer division drops the last three digits: 123456789 becomes 123456000.
core::Instant ToMicroseconds(core::Instant at) { return {at.unixSeconds, at.nanos / 1000 * 1000}; }

bool CheckOfView(const message::LinkCheckView& view, dao::LinkHealthRow& row, const std::string& where,
                 Findings& refusals) {
  // The list may already hold refusals of other entries, so success is judged by whether it grew
  // here.
  const std::size_t before = refusals.size();
  row.Checked = 1;
  // Tested separately, because checkTime accepts an absent time.
  if (!view.CheckedAt) refusals.push_back(where + "check.checkedAt is missing");
  checkTime(view.CheckedAt, row.CheckedAt, "checkedAt", where, refusals);
  // Stands for "no time" and stays when lastOkAt is absent.
  row.LastOkAt = -1;
  checkTime(view.LastOkAt, row.LastOkAt, "lastOkAt", where, refusals);
  if (!isOutcome(view.Outcome)) refusals.push_back(where + "check.outcome is no outcome of a check");
  row.Outcome = view.Outcome;
  if (view.HttpStatus && (*view.HttpStatus < 100 || *view.HttpStatus > 999)) {
    refusals.push_back(where + "check.httpStatus is no HTTP status");
  }
  row.HttpStatus = view.HttpStatus.value_or(0);
  if (view.FinalUrl && core::CodePointCount(*view.FinalUrl) > kMaxFinalUrlChars) {
    refusals.push_back(where + "check.finalUrl is longer than its column");
  }
  row.FinalUrl = view.FinalUrl.value_or("");
  if (view.ElapsedMs < 0 || view.Failures < 0) refusals.push_back(where + "check.elapsedMs or failures is negative");
  row.ElapsedMs = view.ElapsedMs;
  row.Failures = view.Failures;
  // Keeps three states in one integer: -1 for absent, 0 for false and 1 for true.
  row.Backlink = view.Backlink ? (*view.Backlink ? 1 : 0) : -1;
  // An image may have any outcome of a link check and, in addition, "not_image".
  if (view.Image && !isOutcome(*view.Image) && *view.Image != "not_image") {
    refusals.push_back(where + "check.image is no outcome of a check");
  }
  row.Image = view.Image.value_or("");
  return refusals.size() == before;
}

}  // namespace ctl
