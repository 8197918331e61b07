/*
 * Pairs a list ordered by use with an index into it; both change together, and an index key is
 * erased before the text it views.
 */
#include "sql/statement_cache.hpp"

namespace sql {

MYSQL_STMT* StatementCache::Find(std::string_view text) {
  const auto found = index_.find(text);
  if (found == index_.end()) return nullptr;
  // Splicing relinks the node without moving it, so the iterator in the index stays valid.
  entries_.splice(entries_.begin(), entries_, found->second);
  return found->second->second;
}

MYSQL_STMT* StatementCache::Keep(std::string_view text, MYSQL_STMT* stmt) {
  MYSQL_STMT* out = nullptr;
  // Needs a capacity above 0, since back() requires a non-empty list.
  if (entries_.size() >= capacity_) {
    out = entries_.back().second;
    index_.erase(entries_.back().first);
    entries_.pop_back();
  }
  entries_.emplace_front(std::string(text), stmt);
  // The key views the list's copy, not the caller's text.
  index_.emplace(entries_.front().first, entries_.begin());
  return out;
}

void StatementCache::Forget(std::string_view text) {
  const auto found = index_.find(text);
  if (found == index_.end()) return;
  const auto entry = found->second;
  index_.erase(found);
  entries_.erase(entry);
}

std::vector<MYSQL_STMT*> StatementCache::TakeAll() {
  std::vector<MYSQL_STMT*> all;
  all.reserve(entries_.size());
  for (const Entry& entry : entries_) all.push_back(entry.second);
  index_.clear();
  entries_.clear();
  return all;
}

}  // namespace sql
