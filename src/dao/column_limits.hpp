#pragma once

#include <cstddef>

namespace dao {

// What the columns of db/schema.sql hold; a longer value is refused before it
// reaches the database. Names and links count characters (code points), the
// intro (a TEXT column) counts bytes.
inline constexpr std::size_t MaxNameChars = 255;     // friendship.siteName, tags.name
inline constexpr std::size_t MaxLinkChars = 1024;    // friendship.siteLink, friendship.imgLink
inline constexpr std::size_t MaxIntroBytes = 65535;  // friendship.intro

}  // namespace dao
