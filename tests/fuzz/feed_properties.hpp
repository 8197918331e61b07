#pragma once

// What every post a feed reader gives must hold, whatever the feed: a
// non-empty key, an absolute http or https link, a plain-text title and
// summary of well-formed UTF-8 without control characters within their
// lengths. A post that breaks one aborts.

#include <cstdlib>
#include <optional>
#include <string_view>

#include "core/utf8_text.hpp"
#include "feeds/post.hpp"

namespace fuzz {

inline void requirePlainText(std::string_view text, std::size_t characters) {
  if (!core::IsWellFormedUtf8(text) || core::CodePointCount(text) > characters) std::abort();
  if (!text.empty() && (text.front() == ' ' || text.back() == ' ')) std::abort();
  if (text.find("  ") != std::string_view::npos) std::abort();
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
  }
}

inline void requireSoundPosts(const std::optional<feeds::ParsedFeed>& feed) {
  if (!feed) return;
  for (const feeds::ParsedPost& post : feed->posts) {
    if (post.key.empty()) std::abort();
    if (!post.url.starts_with("http://") && !post.url.starts_with("https://")) std::abort();
    if (post.url.size() > 2048 || post.url.find_first_of(" \t\r\n") != std::string::npos) std::abort();
    requirePlainText(post.title, feeds::kTitleChars);
    requirePlainText(post.summary, feeds::kSummaryChars);
  }
}

// The same input read twice gives the same posts.
inline void requireSame(const std::optional<feeds::ParsedFeed>& a, const std::optional<feeds::ParsedFeed>& b) {
  if (a.has_value() != b.has_value()) std::abort();
  if (!a) return;
  if (a->posts.size() != b->posts.size()) std::abort();
  for (std::size_t i = 0; i < a->posts.size(); ++i) {
    const feeds::ParsedPost& x = a->posts[i];
    const feeds::ParsedPost& y = b->posts[i];
    if (x.key != y.key || x.url != y.url || x.title != y.title || x.summary != y.summary ||
        x.publishedMs != y.publishedMs || x.updatedMs != y.updatedMs)
      std::abort();
  }
}

}  // namespace fuzz
