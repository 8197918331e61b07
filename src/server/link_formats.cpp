/*
 * Turns the public groups of links and the owner's card into the text of a chosen format.
 * LinkFormatNamed reads the format's name, and its result selects both the content type and the
 * layout. The JSON layouts are built as records and encoded, while OPML is left to OpmlOf.
 */
#include "server/link_formats.hpp"

#include "json/writer.hpp"
#include "server/opml.hpp"

namespace server {

namespace {

std::optional<std::string> unlessEmpty(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// Groups of links A, B and C, D come out as one list A, B, C, D, without the group names.
message::FcircleLinksResp fcircleOf(const std::vector<message::PublicGroup>& groups) {
  message::FcircleLinksResp friends;
  for (const message::PublicGroup& group : groups) {
    for (const message::PublicLink& link : group.Links)
      friends.Friends.push_back({link.SiteName, link.Link, link.Avatar});
  }
  return friends;
}

std::vector<message::ThemeGroup> themeOf(const std::vector<message::PublicGroup>& groups) {
  std::vector<message::ThemeGroup> theme;
  for (const message::PublicGroup& group : groups) {
    // The entry is added before its links are read, so a group without links still appears, with
    // an empty list.
    message::ThemeGroup& entry = theme.emplace_back();
    entry.ClassName = group.Name;
    entry.ClassDesc = group.Description;
    for (const message::PublicLink& link : group.Links) {
      entry.LinkList.push_back({link.SiteName, link.Link, link.Avatar, link.Intro});
    }
  }
  return theme;
}

}  // namespace

// The match is exact and case-sensitive: "OPML" names no format.
std::optional<LinkFormat> LinkFormatNamed(std::string_view name) {
  if (name == "brindlet") return LinkFormat::kBrindlet;
  if (name == "fcircle") return LinkFormat::kFcircle;
  if (name == "theme") return LinkFormat::kTheme;
  if (name == "opml") return LinkFormat::kOpml;
  return std::nullopt;
}

std::string_view ContentTypeOf(LinkFormat format) {
  return format == LinkFormat::kOpml ? "text/x-opml; charset=utf-8" : "application/json; charset=utf-8";
}

std::string LinksText(LinkFormat format, const std::vector<message::PublicGroup>& groups, const FeedAddresses& feeds) {
  switch (format) {
    case LinkFormat::kBrindlet:
      return json::Encode(message::PublicLinksResp{groups});
    case LinkFormat::kFcircle:
      return json::Encode(fcircleOf(groups));
    case LinkFormat::kTheme:
      return json::Encode(themeOf(groups));
    // Leaves the switch for the return below, the only path that uses `feeds`.
    case LinkFormat::kOpml:
      break;
  }
  return OpmlOf(groups, feeds);
}

std::string CardText(LinkFormat format, const settings::publicStruct& card) {
  switch (format) {
    case LinkFormat::kFcircle:
      // The item is positional, so an empty key keeps its place; leaving it out would shift the
      // texts after it.
      return json::Encode(std::vector<std::string>{card.CardName, card.CardUrl, card.CardAvatar});
    case LinkFormat::kTheme:
      return json::Encode(message::ThemeLink{unlessEmpty(card.CardName), unlessEmpty(card.CardUrl),
                                             unlessEmpty(card.CardAvatar), unlessEmpty(card.CardIntro)});
    // kBrindlet is answered here, in the only form that carries the card's feed.
    default:
      break;
  }
  return json::Encode(message::PublicCard{unlessEmpty(card.CardName), unlessEmpty(card.CardUrl),
                                          unlessEmpty(card.CardAvatar), unlessEmpty(card.CardIntro),
                                          unlessEmpty(card.CardFeed)});
}

}  // namespace server
