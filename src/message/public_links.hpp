#pragma once

// The answers of the public routes, one record per layout that themes and
// feed tools read.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/fields.hpp"

namespace message {

// A link as the blog's pages show it.
struct PublicLink {
  std::int64_t ID = 0;
  std::string SiteName;
  std::string Link;
  std::string Avatar;
  std::string Intro;

  static constexpr auto Fields() {
    return std::tuple{core::Member("id", &PublicLink::ID), core::Member("siteName", &PublicLink::SiteName),
                      core::Member("link", &PublicLink::Link), core::Member("avatar", &PublicLink::Avatar),
                      core::Member("intro", &PublicLink::Intro)};
  }
};

// A group in its order, its links in theirs; the ungrouped links are the
// group named "".
struct PublicGroup {
  std::string Name;
  std::string Description;
  std::vector<PublicLink> Links;

  static constexpr auto Fields() {
    return std::tuple{core::Member("name", &PublicGroup::Name), core::Member("description", &PublicGroup::Description),
                      core::Member("links", &PublicGroup::Links)};
  }
};

// format=brindlet.
struct PublicLinksResp {
  std::vector<PublicGroup> Groups;

  static constexpr auto Fields() { return std::tuple{core::Member("groups", &PublicLinksResp::Groups)}; }
};

// format=fcircle: each link as [siteName, link, avatar].
struct FcircleLinksResp {
  std::vector<std::vector<std::string>> Friends;

  static constexpr auto Fields() { return std::tuple{core::Member("friends", &FcircleLinksResp::Friends)}; }
};

// format=theme: the link list of static-site themes, one entry per group.
struct ThemeLink {
  std::optional<std::string> Name;
  std::optional<std::string> Link;
  std::optional<std::string> Avatar;
  std::optional<std::string> Descr;

  static constexpr auto Fields() {
    return std::tuple{core::OptionalMember("name", &ThemeLink::Name), core::OptionalMember("link", &ThemeLink::Link),
                      core::OptionalMember("avatar", &ThemeLink::Avatar),
                      core::OptionalMember("descr", &ThemeLink::Descr)};
  }
};

struct ThemeGroup {
  std::string ClassName;
  std::string ClassDesc;
  std::vector<ThemeLink> LinkList;

  static constexpr auto Fields() {
    return std::tuple{core::Member("class_name", &ThemeGroup::ClassName),
                      core::Member("class_desc", &ThemeGroup::ClassDesc),
                      core::Member("link_list", &ThemeGroup::LinkList)};
  }
};

// The random links: the brindlet layout without groups.
struct RandomLinksResp {
  std::vector<PublicLink> Links;

  static constexpr auto Fields() { return std::tuple{core::Member("links", &RandomLinksResp::Links)}; }
};

// The owner's card in the brindlet form; a key the settings leave empty is left out.
struct PublicCard {
  std::optional<std::string> SiteName;
  std::optional<std::string> Link;
  std::optional<std::string> Avatar;
  std::optional<std::string> Intro;
  std::optional<std::string> Feed;

  static constexpr auto Fields() {
    return std::tuple{
        core::OptionalMember("siteName", &PublicCard::SiteName), core::OptionalMember("link", &PublicCard::Link),
        core::OptionalMember("avatar", &PublicCard::Avatar), core::OptionalMember("intro", &PublicCard::Intro),
        core::OptionalMember("feed", &PublicCard::Feed)};
  }
};

}  // namespace message
