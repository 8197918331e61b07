/*
 * Keeps the total of bytes one listener holds, under one mutex, with a smaller bound for each
 * client. Request bytes arrive through MemoryCharge, which takes or gives back only the
 * difference; answer bodies arrive through AnswerHold and count toward the total but toward no
 * client. When a new answer does not fit, writes that are behind are closed to make room. Methods
 * ending in Locked expect the caller to hold the mutex.
 */
#include "web/request_memory.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace web {

// A share of 0 divides as 1, and the quotient is raised to at least 1: bound 100 with share 8
// gives 12, bound 4 with share 8 gives 1.
MemoryBudget::MemoryBudget(std::uint64_t bound, std::uint64_t clientShare, std::uint64_t leastRate)
    : bound_(bound),
      clientBound_(std::max<std::uint64_t>(1, bound / std::max<std::uint64_t>(1, clientShare))),
      leastRate_(leastRate) {}

std::uint64_t MemoryBudget::OwnLocked(const std::string& client) const {
  const auto found = clients_.find(client);
  return found == clients_.end() ? 0 : found->second;
}

void MemoryBudget::GiveLocked(const std::string& client, std::uint64_t bytes) {
  const auto found = clients_.find(client);
  if (found == clients_.end()) return;
  found->second -= std::min(found->second, bytes);
  if (found->second == 0) clients_.erase(found);
}

bool MemoryBudget::Take(const std::string& client, std::uint64_t bytes) {
  const std::lock_guard lock(mutex_);
  // Compares with the room left instead of adding first, so a huge `bytes` cannot overflow. The
  // subtraction cannot wrap, because Take and Move keep a client within its bound.
  if (bytes > clientBound_ - OwnLocked(client) || bytes > RoomLocked()) return false;
  held_ += bytes;
  clients_[client] += bytes;
  return true;
}

void MemoryBudget::Give(const std::string& client, std::uint64_t bytes) {
  const std::lock_guard lock(mutex_);
  held_ -= std::min(held_, bytes);
  GiveLocked(client, bytes);
}

bool MemoryBudget::Move(const std::string& from, const std::string& to, std::uint64_t bytes) {
  const std::lock_guard lock(mutex_);
  if (bytes > clientBound_ - OwnLocked(to)) return false;
  GiveLocked(from, bytes);
  clients_[to] += bytes;
  return true;
}

std::uint64_t MemoryBudget::Held() const {
  const std::lock_guard lock(mutex_);
  return held_;
}

std::uint64_t MemoryBudget::HeldBy(const std::string& client) const {
  const std::lock_guard lock(mutex_);
  return OwnLocked(client);
}

std::size_t MemoryBudget::AnswersHeld() const {
  const std::lock_guard lock(mutex_);
  return answers_.size();
}

bool MemoryBudget::BeginAnswer(AnswerHold& hold, Clock::time_point now) {
  const std::lock_guard lock(mutex_);
  const auto held = answers_.find(hold.text_);
  if (held != answers_.end()) {
    // Another connection already sends this text, so no room is needed.
    ++held->second.holders;
  } else {
    if (hold.bytes_ > RoomLocked()) CloseBehindLocked(hold.bytes_, now);
    // A body is sent, whatever its size, when the listener sends no other.
    if (hold.bytes_ > RoomLocked() && !answers_.empty()) return false;
    // A sole answer may push the total past the bound; RoomLocked then reports 0, and Take refuses
    // requests until enough is given back.
    held_ += hold.bytes_;
    answers_.emplace(hold.text_, HeldAnswer{hold.bytes_, 1});
  }
  hold.holding_ = true;
  hold.since_ = now;
  hold.place_ = holds_.insert(holds_.end(), &hold);
  return true;
}

void MemoryBudget::EndAnswer(AnswerHold& hold) {
  const std::lock_guard lock(mutex_);
  EndAnswerLocked(hold);
}

void MemoryBudget::NoteTaken(AnswerHold& hold, std::uint64_t bytes, Clock::time_point now) {
  const std::lock_guard lock(mutex_);
  if (hold.holding_) hold.taken_.Add(bytes, now);
}

void MemoryBudget::EndAnswerLocked(AnswerHold& hold) {
  // A hold ended to make room is ended again by its destructor; the flag makes the second call do
  // nothing.
  if (!hold.holding_) return;
  hold.holding_ = false;
  holds_.erase(hold.place_);
  const auto held = answers_.find(hold.text_);
  if (--held->second.holders != 0) return;
  held_ -= std::min(held_, held->second.bytes);
  answers_.erase(held);
}

// A write is behind once it has gone on for a window and its peer took
// less than the least rate over it.
bool MemoryBudget::BehindLocked(const AnswerHold& hold, Clock::time_point now) const {
  constexpr auto kWindow = std::chrono::seconds(TakenWindow::kSeconds);
  if (now - hold.since_ < kWindow) return false;
  // With a least rate of 1000 the threshold is 5000 bytes in 5 seconds; with 0 it is 1, so only a
  // peer that took nothing is behind.
  return hold.taken_.InLast(now) < std::max<std::uint64_t>(1, leastRate_ * TakenWindow::kSeconds);
}

void MemoryBudget::CloseBehindLocked(std::uint64_t needed, Clock::time_point now) {
  // Collected before closing, because EndAnswerLocked erases from holds_.
  std::vector<std::pair<std::uint64_t, AnswerHold*>> behind;
  for (AnswerHold* hold : holds_) {
    if (BehindLocked(*hold, now)) behind.emplace_back(hold->taken_.InLast(now), hold);
  }
  // The fewest bytes first; among equals the oldest (the list is in order).
  std::stable_sort(behind.begin(), behind.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [taken, hold] : behind) {
    if (needed <= RoomLocked()) return;
    // Frees the room at once, without waiting for the connection to react to close_. A text with
    // other holders frees nothing yet.
    EndAnswerLocked(*hold);
    hold->close_();
  }
}

bool MemoryCharge::Set(std::uint64_t bytes) {
  if (bytes > charged_) {
    if (!budget_.Take(client_, bytes - charged_)) return false;
  } else if (bytes < charged_) {
    budget_.Give(client_, charged_ - bytes);
  }
  charged_ = bytes;
  peak_ = std::max(peak_, bytes);
  return true;
}

bool MemoryCharge::MoveTo(const std::string& client) {
  // Moving to the same client would ask for room twice: with 60 of 100 bytes charged, only 40 are
  // free and the move would fail.
  if (client == client_) return true;
  if (charged_ != 0 && !budget_.Move(client_, client, charged_)) return false;
  client_ = client;
  return true;
}

std::string MemoryClient(const std::optional<core::IpAddress>& address) {
  return address ? ClientGroup(address->to_string()) : std::string();
}

bool ChargeToClient(const ListenerMemory& memory, const std::optional<core::IpAddress>& peer, const Headers& head,
                    std::uint64_t announced, MemoryCharge& charge) {
  if (memory.trustedProxies && peer) {
    if (!charge.MoveTo(MemoryClient(ForwardedClient(*peer, head, *memory.trustedProxies)))) return false;
  }
  // Reserves nothing; it only refuses a length above what one client may hold in total.
  return announced <= memory.budget.ClientBound();
}

}  // namespace web
