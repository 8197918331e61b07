#include "core/zone.hpp"

#include <algorithm>

#include "core/civil.hpp"

namespace core {

namespace {

// A rule is spelt out as a table over these UTC years and evaluated on each
// call outside them.
constexpr std::int64_t kFirstRuleYear = 1800;
constexpr std::int64_t kLastRuleYear = 2200;

// Before the first transition: the first standard-time type, else the first.
std::int32_t InitialOffset(const TzifData& data) {
  for (const TzifType& type : data.types) {
    if (!type.isDaylight) return type.offset;
  }
  return data.types.front().offset;
}

}  // namespace

Zone::Zone(const PosixRule& rule) {
  initialOffset_ = rule.StandardOffset();
  if (!rule.HasDaylightTime()) return;
  rule_ = rule;
  ruleBefore_ = true;
  AddRule(civil::YearStart(kFirstRuleYear), kLastRuleYear);
}

// With transitions, the footer governs from the last one on; without any,
// the file's first standard type holds throughout.
Zone::Zone(const TzifData& data) : leaps_(data.leaps) {
  initialOffset_ = InitialOffset(data);
  if (data.transitions.empty()) return;
  const std::size_t last = data.transitions.size() - 1;
  for (std::size_t i = 0; i < last; ++i) Add(data.transitions[i], data.types[data.typeIndex[i]].offset);
  if (data.footer.empty()) {
    Add(data.transitions[last], data.types[data.typeIndex[last]].offset);
    return;
  }
  rule_ = PosixRule::Parse(data.footer);
  AddRule(data.transitions[last], kLastRuleYear);
}

namespace {

// The file's standard offset: that of the last transition to standard time.
std::int32_t FileStandardOffset(const TzifData& data) {
  for (std::size_t i = data.transitions.size(); i-- > 0;) {
    const TzifType& type = data.types[data.typeIndex[i]];
    if (!type.isDaylight) return type.offset;
  }
  return data.transitions.empty() ? data.types.front().offset : 0;
}

// The file's transitions on the rule's offsets, moved as the C library moves
// them on the first reading of the zone (the one localtime_r keeps): one
// given on a wall clock in standard time by the rule's standard offset less
// the file's, one given on a wall clock in daylight time by the rule's whole
// daylight offset; one given in UTC stays.
TzifData OnRuleOffsets(TzifData data, const PosixRule& rule) {
  const std::int32_t fileStandard = FileStandardOffset(data);
  bool daylightBefore = false;
  for (std::size_t i = 0; i < data.transitions.size(); ++i) {
    const TzifType& type = data.types[data.typeIndex[i]];
    if (!type.isUniversalTime) {
      data.transitions[i] +=
          daylightBefore && !type.isStandardTime ? rule.DaylightOffset() : rule.StandardOffset() - fileStandard;
    }
    daylightBefore = type.isDaylight;
    data.typeIndex[i] = type.isDaylight ? 1 : 0;
  }
  data.types.resize(2);
  data.types[0] = TzifType{rule.StandardOffset(), false, false, false};
  data.types[1] = TzifType{rule.DaylightOffset(), true, false, false};
  return data;
}

}  // namespace

Zone::Zone(const TzifData& posixRules, const PosixRule& rule) : Zone(OnRuleOffsets(posixRules, rule)) {}

void Zone::Add(std::int64_t from, std::int32_t offset) {
  if (starts_.empty()) tableStart_ = from;
  if (!offsets_.empty() && offsets_.back() == offset) return;
  starts_.push_back(from);
  offsets_.push_back(offset);
}

// Within a UTC year the rule's offset changes only at that year's two
// changes, so the year's start and those changes are all the entries needed.
void Zone::AddRule(std::int64_t from, std::int64_t untilYear) {
  const std::int64_t end = civil::YearStart(untilYear);
  if (from >= end) {
    if (starts_.empty()) tableStart_ = from;
    tableEnd_ = from;
    return;
  }
  Add(from, rule_->OffsetAt(from));
  for (std::int64_t year = civil::YearOf(from); year < untilYear; ++year) {
    const std::int64_t yearStart = civil::YearStart(year);
    const std::int64_t nextYear = civil::YearStart(year + 1);
    if (yearStart > from) Add(yearStart, rule_->OffsetAt(yearStart));
    const PosixRule::Changes changes = rule_->ChangesIn(year);
    const std::int64_t first = std::min(changes.start, changes.end);
    const std::int64_t second = std::max(changes.start, changes.end);
    for (const std::int64_t at : {first, second}) {
      if (at > from && at > yearStart && at < nextYear) Add(at, rule_->OffsetAt(at));
    }
  }
  tableEnd_ = end;
}

std::int32_t Zone::TableOffsetAt(std::int64_t unixSeconds) const {
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), unixSeconds);
  return offsets_[static_cast<std::size_t>(after - starts_.begin()) - 1];
}

// The last leap second at or before the instant gives the correction; at an
// inserted one's own second (and those right before it, for a run of them)
// the clock shows :60.
Zone::Reading Zone::ReadingAt(std::int64_t unixSeconds) const {
  Reading reading{OffsetAt(unixSeconds), 0, 0};
  const auto after = std::upper_bound(leaps_.begin(), leaps_.end(), unixSeconds,
                                      [](std::int64_t at, const TzifLeap& leap) { return at < leap.at; });
  if (after == leaps_.begin()) return reading;
  std::size_t i = static_cast<std::size_t>(after - leaps_.begin()) - 1;
  reading.leapCorrection = leaps_[i].correction;
  const bool inserted = i == 0 ? leaps_[i].correction > 0 : leaps_[i].correction > leaps_[i - 1].correction;
  if (unixSeconds != leaps_[i].at || !inserted) return reading;
  reading.leapSecondsShown = 1;
  for (; i > 0 && leaps_[i].at == leaps_[i - 1].at + 1 && leaps_[i].correction == leaps_[i - 1].correction + 1; --i) {
    ++reading.leapSecondsShown;
  }
  return reading;
}

}  // namespace core
