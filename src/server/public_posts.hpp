#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/error.hpp"
#include "sql/sql.hpp"

namespace server {

enum class PostsFormat { kBrindlet, kFcircle };

struct PostsQuery {
  PostsFormat format = PostsFormat::kBrindlet;
  std::int64_t page = 1;  // from 1
  std::int64_t size = 20;
  std::optional<std::int64_t> link;  // that shown link's posts alone
};

struct PostsText {
  core::Error err;
  bool unknownLink = false;  // `link` names no shown link
  std::string body;
};

// The page of the public list of posts (at most `cap` in all) in its format.
core::Awaitable<PostsText> ReadPostsText(const PostsQuery& query, std::size_t cap);

// One post of the public list chosen at random, in the brindlet layout
// (none when there is none).
core::Awaitable<PostsText> ReadRandomPostText(std::size_t cap);

}  // namespace server
