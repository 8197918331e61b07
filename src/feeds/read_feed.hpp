#pragma once

#include <optional>
#include <string_view>

#include "feeds/post.hpp"

namespace feeds {

// RSS 2.0, RSS 1.0 (RDF) or Atom 1.0 with libxml2's XML parser: no network,
// no DTD loaded, no entity substituted (a reference to one stays as written,
// "&name;"), no huge-document mode. Links are resolved against `feedUrl`
// (and xml:base). None when the body is not well-formed XML or none of the
// three.
std::optional<ParsedFeed> ReadXmlFeed(std::string_view body, std::string_view feedUrl);

// JSON Feed 1.1 (a "version" of https://jsonfeed.org/version/...). None
// when the body is not one.
std::optional<ParsedFeed> ReadJsonFeed(std::string_view body, std::string_view feedUrl);

// Whichever of the two the body is: JSON when it starts with "{" (blanks
// and a byte order mark aside), else XML.
std::optional<ParsedFeed> ReadFeed(std::string_view body, std::string_view feedUrl);

}  // namespace feeds
