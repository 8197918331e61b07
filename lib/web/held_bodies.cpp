/*
 * Lets long answer bodies with equal bytes share one text. Match tries the text's identity first,
 * then its size and hash followed by a byte comparison, and registers the text when both miss.
 * Both indexes hold weak references, so the table keeps no text alive.
 */
#include "web/held_bodies.hpp"

#include <algorithm>
#include <functional>
#include <string_view>
#include <vector>

namespace web {

HeldBodies& HeldBodies::Process() {
  static HeldBodies table;
  return table;
}

AnswerBody HeldBodies::Match(AnswerBody body) {
  if (body.size() < kMatchedFrom) return body;
  if (body.IsShared() && Holds(body.SharedText())) return body;
  // Hashed and compared outside the lock: a long body takes a while.
  const Key key{body.size(), std::hash<std::string_view>{}(body.View())};
  if (Text equal = Equal(key, body.View())) return AnswerBody::Shared(std::move(equal));
  body.Share();
  // The lock was free since the lookup, so two threads may each register an equal text; both stay
  // valid.
  Add(key, body.SharedText());
  return body;
}

std::size_t HeldBodies::Alive() {
  const std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(byIdentity_.begin(), byIdentity_.end(), [](const auto& entry) { return !entry.second.expired(); }));
}

bool HeldBodies::Holds(const Text& text) {
  const std::lock_guard lock(mutex_);
  const auto found = byIdentity_.find(text.get());
  // A freed text's address can be reused, so the entry must still lock to this very text.
  return found != byIdentity_.end() && found->second.lock() == text;
}

HeldBodies::Text HeldBodies::Equal(const Key& key, std::string_view bytes) {
  // Strong references keep the candidates alive while they are compared without the lock.
  std::vector<Text> candidates;
  {
    const std::lock_guard lock(mutex_);
    const auto [first, last] = byContent_.equal_range(key);
    for (auto entry = first; entry != last; ++entry) {
      if (Text alive = entry->second.lock()) candidates.push_back(std::move(alive));
    }
  }
  for (Text& candidate : candidates) {
    if (*candidate == bytes) return std::move(candidate);
  }
  return nullptr;
}

void HeldBodies::Add(const Key& key, const Text& text) {
  const std::lock_guard lock(mutex_);
  if (byIdentity_.size() >= sweepAt_) SweepLocked();
  byContent_.emplace(key, text);
  // Assignment replaces an expired entry left at a reused address.
  byIdentity_[text.get()] = text;
}

void HeldBodies::SweepLocked() {
  std::erase_if(byContent_, [](const auto& entry) { return entry.second.expired(); });
  std::erase_if(byIdentity_, [](const auto& entry) { return entry.second.expired(); });
  // Doubling spaces out the sweeps: 100 survivors put the next at 200, 10 at 64.
  sweepAt_ = std::max<std::size_t>(64, 2 * byIdentity_.size());
}

}  // namespace web
