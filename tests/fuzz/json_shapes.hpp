#pragma once

// Records in the shapes the service decodes requests into, and the property
// that every successful decode must keep: writing the record and reading the
// text back gives the same record. A list read one element at a time holds
// what it holds read whole.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/fields.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"

namespace shapes {

struct NoFields {
  static constexpr auto Fields() { return std::tuple{}; }
  friend bool operator==(const NoFields&, const NoFields&) = default;
};

struct Ids {
  std::int64_t id = 0;
  std::int64_t result = 0;
  static constexpr auto Fields() {
    return std::tuple{core::Member("id", &Ids::id), core::Member("result", &Ids::result)};
  }
  friend bool operator==(const Ids&, const Ids&) = default;
};

struct Site {
  std::string siteName, siteLink, imgLink, intro;
  static constexpr auto Fields() {
    return std::tuple{core::Member("siteName", &Site::siteName), core::Member("siteLink", &Site::siteLink),
                      core::Member("imgLink", &Site::imgLink), core::Member("intro", &Site::intro)};
  }
  friend bool operator==(const Site&, const Site&) = default;
};

struct Name {
  std::string name;
  static constexpr auto Fields() { return std::tuple{core::Member("name", &Name::name)}; }
  friend bool operator==(const Name&, const Name&) = default;
};

// Nesting, lists and an included record, read as well as written.
struct Nested {
  Ids head;
  Name named;  // included without a key of its own
  std::int64_t total = 0;
  std::vector<Site> sites;
  static constexpr auto Fields() {
    return std::tuple{core::Member("head", &Nested::head), core::Embedded(&Nested::named),
                      core::Member("total", &Nested::total), core::Member("sites", &Nested::sites)};
  }
  friend bool operator==(const Nested&, const Nested&) = default;
};

// Decodes `input` into a fresh R; when that succeeds, checks the write and
// read-back property. Returns a description of a broken property, if any.
template <class R>
std::optional<std::string> RoundTripFault(std::string_view input) {
  R first;
  if (json::Decode(input, first)) return std::nullopt;
  const std::string text = json::Encode(first);
  R second;
  if (const core::Error error = json::Decode(text, second)) {
    return "re-reading " + text + " failed: " + error.Message();
  }
  if (!(second == first)) return "re-reading " + text + " gave another record";
  if (json::Encode(second) != text) return "writing " + text + " again differs";
  return std::nullopt;
}

// Nested with its list handed over one element at a time.
struct NestedStreamed {
  Ids head;
  Name named;
  std::int64_t total = 0;
  json::Each<Site> sites;
  static constexpr auto Fields() {
    return std::tuple{core::Member("head", &NestedStreamed::head), core::Embedded(&NestedStreamed::named),
                      core::Member("total", &NestedStreamed::total), core::Member("sites", &NestedStreamed::sites)};
  }
};

// The list read one element at a time gives what the list read whole
// holds, or the same error; and the record written in pieces is the text
// written at once.
inline std::optional<std::string> StreamedFault(std::string_view input) {
  Nested whole;
  const core::Error wholeError = json::Decode(input, whole);
  Nested handed;
  NestedStreamed streamed;
  streamed.sites.restart = [&] { handed.sites.clear(); };
  streamed.sites.take = [&](Site&& site) { handed.sites.push_back(std::move(site)); };
  const core::Error streamedError = json::Decode(input, streamed);
  if (wholeError.Message() != streamedError.Message()) return "streamed: " + streamedError.Message();
  if (wholeError) return std::nullopt;
  handed.head = streamed.head;
  handed.named = streamed.named;
  handed.total = streamed.total;
  if (!(handed == whole)) return "streamed: another record";
  std::string pieces;
  std::size_t flushes = 0;
  std::string out;
  json::WriteFlushing(out, whole, [&](std::string& text) {
    ++flushes;
    pieces += text;
    text.clear();
  });
  if (pieces != json::Encode(whole) || flushes != whole.sites.size() + 1) return "written in pieces: " + pieces;
  return std::nullopt;
}

inline std::optional<std::string> AnyRoundTripFault(std::string_view input) {
  for (auto fault : {RoundTripFault<NoFields>(input), RoundTripFault<Ids>(input), RoundTripFault<Site>(input),
                     RoundTripFault<Name>(input), RoundTripFault<Nested>(input), StreamedFault(input)}) {
    if (fault) return fault;
  }
  return std::nullopt;
}

}  // namespace shapes
