/*
 * Rewrites, in place, the avatars of grouped public links to the blog's own avatar route. The
 * hashes of one size are read in a single query and matched to the links by id.
 */
#include "server/kept_avatars.hpp"

#include <unordered_map>

#include "dao/avatars.hpp"

namespace server {

namespace {

std::string withoutTrailingSlash(std::string base) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

}  // namespace

core::Awaitable<core::Error> PointAtKeptAvatars(std::vector<message::PublicGroup>& groups,
                                                const KeptAvatarAddresses& kept) {
  if (kept.size == 0) co_return core::Error();
  std::vector<dao::KeptHash> hashes;
  // On an error no link has been changed yet.
  if (core::Error err = co_await dao::QueryKeptHashes(kept.size, hashes)) co_return err;
  std::unordered_map<std::int64_t, std::string> hashOf;
  for (dao::KeptHash& row : hashes) hashOf.emplace(row.LinkID, std::move(row.Sha256));
  // Link 7 at size 64 with an empty base gives "/api/public/avatar?id=7&size=64&v=" and the hash.
  const std::string prefix = withoutTrailingSlash(kept.base) + "/api/public/avatar?id=";
  const std::string size = "&size=" + std::to_string(kept.size) + "&v=";
  for (message::PublicGroup& group : groups) {
    for (message::PublicLink& link : group.Links) {
      if (const auto found = hashOf.find(link.ID); found != hashOf.end()) {
        link.Avatar = prefix + std::to_string(link.ID) + size + found->second;
      }
    }
  }
  co_return core::Error();
}

}  // namespace server
