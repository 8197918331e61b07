#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "core/fields.hpp"

namespace settings {

// The "[public]" section: the blog's pages read the links and the owner's
// card by GET. An absent key keeps its default (the card's keys: left out of
// the card); no "[public]" header: no public routes at all.
struct publicStruct {
  std::int64_t MaxAge = 60;  // seconds a browser or a cache may keep an answer
  std::string PublicUrl;     // where the blog's pages reach this server; empty: relative addresses
  std::string CardName;
  std::string CardUrl;
  std::string CardAvatar;
  std::string CardIntro;
  std::string CardFeed;

  static constexpr auto Fields() {
    return std::tuple{
        core::Member("public_max_age", &publicStruct::MaxAge),  core::Member("public_url", &publicStruct::PublicUrl),
        core::Member("card_name", &publicStruct::CardName),     core::Member("card_url", &publicStruct::CardUrl),
        core::Member("card_avatar", &publicStruct::CardAvatar), core::Member("card_intro", &publicStruct::CardIntro),
        core::Member("card_feed", &publicStruct::CardFeed)};
  }
};

// Why the settings cannot be used; empty when they can.
std::string PublicSettingsProblem(const publicStruct& settings);

}  // namespace settings
