#pragma once

#include <string>
#include <vector>

#include "core/error.hpp"
#include "message/public_links.hpp"
#include "sql/sql.hpp"

namespace server {

// Where the public formats point a link's avatar when the blog keeps it.
struct KeptAvatarAddresses {
  int size = 0;      // the size pointed at; 0: avatars are not kept
  std::string base;  // the blog's address for this server (public_url); empty: addresses relative to the request
};

// Each link's `avatar` becomes the address of its kept image, with the
// image's hash as `v`, where one is kept; the others keep their imgLink.
core::Awaitable<core::Error> PointAtKeptAvatars(std::vector<message::PublicGroup>& groups,
                                                const KeptAvatarAddresses& kept);

}  // namespace server
