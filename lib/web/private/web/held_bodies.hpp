#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "web/answer_body.hpp"

namespace web {

// The long answer bodies the process's connections hold while they send
// them, so that an answer equal byte for byte to one of them is sent from
// the same text and its own copy dropped: any number of slow readers of
// one long list hold one copy of it. Only bodies of kMatchedFrom bytes or
// more are matched (for shorter ones the copy costs less than the match).
// The table sees its bodies weakly: a body leaves it with its last holder.
class HeldBodies {
 public:
  static constexpr std::size_t kMatchedFrom = 64 * 1024;

  // The one table of the process.
  static HeldBodies& Process();

  // `body`, or a body sharing the text of an equal one held (found by its
  // length and hash, confirmed by its bytes). A body that is long enough
  // and matches none is made shared and held from now on; one shared
  // already (by a read) is found by its identity, without hashing it.
  AnswerBody Match(AnswerBody body);

  // The texts held and alive.
  std::size_t Alive();

 private:
  struct Key {
    std::size_t size;
    std::size_t hash;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const { return key.hash ^ (key.size * 0x9e3779b97f4a7c15ull); }
  };
  using Text = std::shared_ptr<const std::string>;

  bool Holds(const Text& text);
  Text Equal(const Key& key, std::string_view bytes);
  void Add(const Key& key, const Text& text);
  void SweepLocked();

  std::mutex mutex_;
  std::unordered_multimap<Key, std::weak_ptr<const std::string>, KeyHash> byContent_;
  // The same texts by address: an entry whose text has gone may name an
  // address used again, so a match by address is confirmed by its weak
  // reference.
  std::unordered_map<const std::string*, std::weak_ptr<const std::string>> byIdentity_;
  std::size_t sweepAt_ = 64;
};

}  // namespace web
