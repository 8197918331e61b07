#pragma once

// The kept avatars' store: the images in `avatars` (one row per link and
// size) and each shown link's fetching in `avatar_fetches`, claimed by one
// server at a time. Times are the database's clock in UTC milliseconds.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "core/error.hpp"
#include "core/fields.hpp"
#include "sql/sql.hpp"

namespace dao {

// How long a claim on an avatar holds before another server may take it.
inline constexpr std::int64_t kAvatarClaimMs = 60000;

// A shown link whose avatar is due: its image address, and the validators of
// the image kept from that same address (empty when none is).
struct DueAvatar {
  std::int64_t ID = 0;
  std::string ImgLink;
  std::string ETag;
  std::string LastModified;

  static constexpr auto Fields() {
    return std::tuple{core::Column("id", &DueAvatar::ID, "id"), core::Column("imgLink", &DueAvatar::ImgLink, "imgLink"),
                      core::Column("etag", &DueAvatar::ETag, "etag"),
                      core::Column("lastModified", &DueAvatar::LastModified, "lastModified")};
  }
};

// One size of a kept avatar.
struct AvatarImage {
  std::int64_t Size = 0;
  std::string Sha256;  // lowercase hex of the bytes
  std::string Bytes;
};

// What a finished fetch writes. With images (outcome "ok"), they replace the
// kept ones; "not_modified" marks the kept ones fetched now; any other
// outcome leaves the kept images as they are.
struct AvatarFetchWrite {
  std::int64_t LinkID = 0;
  std::string Claim;
  std::string SourceUrl;  // the address fetched
  std::string Outcome;
  std::vector<AvatarImage> Images;
  std::string ETag;
  std::string LastModified;
};

// Gives every shown link with an image address a row of its own, due at once.
core::Awaitable<core::Error> AddMissingAvatarFetches();

// Up to `limit` shown links whose avatar is due (its time has come, or the
// link's image address is not the one last fetched) and claimed by nobody;
// the validators are those of the kept image of size `keptSize`.
core::Awaitable<core::Error> QueryDueAvatars(std::int64_t limit, std::int64_t keptSize, std::vector<DueAvatar>& out);

// The same for one shown link, whatever its due time; none when it is not a
// shown link with an image address.
core::Awaitable<core::Error> QueryAvatarOf(std::int64_t linkID, std::int64_t keptSize, std::vector<DueAvatar>& out);

// Claims a due avatar for `claimMs` under `claim`: `won` for exactly one server.
core::Awaitable<core::Error> ClaimAvatar(std::int64_t linkID, const std::string& claim, std::int64_t claimMs,
                                         bool& won);

// Claims a shown link's avatar whatever its due time (the operator's fetch
// now), unless a live claim holds it.
core::Awaitable<core::Error> ClaimAvatarNow(std::int64_t linkID, const std::string& claim, bool& won);

// Writes the fetch while its claim holds (`written` says), in one
// transaction with the images, and makes the avatar due after `intervalMs`.
core::Awaitable<core::Error> WriteAvatarFetch(const AvatarFetchWrite& fetch, std::int64_t intervalMs, bool& written);

// Ends every claim whose name starts with `claimPrefix` and "-".
core::Awaitable<core::Error> ReleaseAvatarClaims(const std::string& claimPrefix);

// Avatars kept (rows of the largest size), for the metrics.
core::Awaitable<core::Error> CountKeptAvatars(std::int64_t keptSize, std::int64_t& count);

// A link's kept image of one size, by its hash.
struct KeptHash {
  std::int64_t LinkID = 0;
  std::string Sha256;

  static constexpr auto Fields() {
    return std::tuple{core::Column("link_id", &KeptHash::LinkID, "link_id"),
                      core::Column("sha256", &KeptHash::Sha256, "sha256")};
  }
};

// The hashes of every kept image of `size`.
core::Awaitable<core::Error> QueryKeptHashes(std::int64_t size, std::vector<KeptHash>& out);

// What the avatar route serves for one link id and size.
struct ServedAvatar {
  bool shown = false;    // the id is a shown link's
  std::string siteName;  // with shown
  bool kept = false;     // an image of the size is kept
  std::string sha256;
  std::string bytes;
};

core::Awaitable<core::Error> ReadServedAvatar(std::int64_t linkID, std::int64_t size, ServedAvatar& out);

}  // namespace dao
