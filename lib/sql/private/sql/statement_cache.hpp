#pragma once

// The prepared statements one connection keeps, by SQL text, at most
// `capacity` of them; the least recently used one makes room for a new one.
// It only keeps the handles: closing one (a message to the server) is the
// connection's work, so everything that leaves the cache is handed back.

#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <mysql.h>

namespace sql {

class StatementCache {
 public:
  explicit StatementCache(std::size_t capacity) : capacity_(capacity) {}
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  bool Enabled() const { return capacity_ > 0; }
  std::size_t Size() const { return entries_.size(); }

  // The statement kept for `text`, now the most recently used; null when none.
  MYSQL_STMT* Find(std::string_view text);

  // Keeps `stmt` for `text` (not kept yet). Returns the statement pushed out
  // to make room, or null.
  MYSQL_STMT* Keep(std::string_view text, MYSQL_STMT* stmt);

  // Forgets the statement kept for `text`; the caller closes it.
  void Forget(std::string_view text);

  // Empties the cache; the caller closes what it returns.
  std::vector<MYSQL_STMT*> TakeAll();

 private:
  using Entry = std::pair<std::string, MYSQL_STMT*>;
  std::size_t capacity_;
  std::list<Entry> entries_;  // most recently used first
  // Keys view the texts held by `entries_`, whose nodes never move.
  std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;
};

}  // namespace sql
