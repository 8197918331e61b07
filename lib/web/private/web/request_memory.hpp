#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "web/client_address.hpp"
#include "web/taken_window.hpp"

namespace web {

class AnswerHold;

// The bytes of request heads and bodies, and of answer bodies being sent,
// held at once by the connections of one listener, against a bound for all
// of them; request bytes also against a smaller bound for each client (a
// key such as ClientGroup gives). Shared by the listener's loops.
class MemoryBudget {
 public:
  // One client may hold `bound / clientShare` (at least 1 byte) of request
  // bytes. A reader that took less than `leastRate` bytes a second over the
  // last window (nothing, when 0) is behind.
  MemoryBudget(std::uint64_t bound, std::uint64_t clientShare, std::uint64_t leastRate = 0);
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  // Adds `bytes` to the client's and the total unless either would pass its
  // bound; false (and nothing added) then.
  bool Take(const std::string& client, std::uint64_t bytes);
  void Give(const std::string& client, std::uint64_t bytes);
  // Moves `bytes` from one client's to another's, the total unchanged; false
  // (nothing moved) when `to` has no room for them.
  bool Move(const std::string& from, const std::string& to, std::uint64_t bytes);
  std::uint64_t Held() const;
  std::uint64_t HeldBy(const std::string& client) const;
  std::uint64_t ClientBound() const { return clientBound_; }
  // The answer bodies being sent, each counted once.
  std::size_t AnswersHeld() const;

 private:
  friend class AnswerHold;
  using Clock = std::chrono::steady_clock;

  // One answer body, held by one or more connections.
  struct HeldAnswer {
    std::uint64_t bytes = 0;
    std::size_t holders = 0;
  };

  std::uint64_t RoomLocked() const { return held_ >= bound_ ? 0 : bound_ - held_; }
  std::uint64_t OwnLocked(const std::string& client) const;
  void GiveLocked(const std::string& client, std::uint64_t bytes);
  bool BeginAnswer(AnswerHold& hold, Clock::time_point now);
  void EndAnswer(AnswerHold& hold);
  void NoteTaken(AnswerHold& hold, std::uint64_t bytes, Clock::time_point now);
  void EndAnswerLocked(AnswerHold& hold);
  void CloseBehindLocked(std::uint64_t needed, Clock::time_point now);
  bool BehindLocked(const AnswerHold& hold, Clock::time_point now) const;

  const std::uint64_t bound_;
  const std::uint64_t clientBound_;
  const std::uint64_t leastRate_;
  mutable std::mutex mutex_;
  std::uint64_t held_ = 0;
  std::unordered_map<std::string, std::uint64_t> clients_;  // only clients holding bytes
  std::unordered_map<const void*, HeldAnswer> answers_;     // by the address of the body's text
  std::list<AnswerHold*> holds_;                            // the writes that hold them
};

// One connection's write of an answer body, as its listener's budget counts
// it: the body once for all the listener's connections sending the same
// text, from Begin until the last of them ends.
class AnswerHold {
 public:
  using Clock = std::chrono::steady_clock;

  // `text` and `bytes` name the body; `close` ends the write when the
  // budget makes room for another answer by closing this one (it may be
  // called on any thread, under the budget's lock: it should only post).
  AnswerHold(MemoryBudget& budget, const void* text, std::uint64_t bytes, std::function<void()> close)
      : budget_(budget), text_(text), bytes_(bytes), close_(std::move(close)) {}
  ~AnswerHold() { budget_.EndAnswer(*this); }
  AnswerHold(const AnswerHold&) = delete;
  AnswerHold& operator=(const AnswerHold&) = delete;

  // Counts the body: at once when the listener holds its text already or
  // has room for it, or holds no other answer; else after closing the
  // writes furthest behind (the fewest bytes taken in the last window),
  // while they are behind, until it fits. False when it still does not.
  bool Begin(Clock::time_point now) { return budget_.BeginAnswer(*this, now); }
  // The peer took `bytes` more at `now`.
  void Taken(std::uint64_t bytes, Clock::time_point now) { budget_.NoteTaken(*this, bytes, now); }

 private:
  friend class MemoryBudget;

  MemoryBudget& budget_;
  const void* text_;
  std::uint64_t bytes_;
  std::function<void()> close_;
  // Touched under the budget's lock.
  bool holding_ = false;
  Clock::time_point since_;
  TakenWindow taken_;
  std::list<AnswerHold*>::iterator place_;
};

// One listener's budget, and the proxies trusted to name the client its
// bodies are charged to (none: the peer is).
struct ListenerMemory {
  ListenerMemory(std::uint64_t bound, std::uint64_t clientShare, std::uint64_t leastRate,
                 std::optional<core::AddressSet> trusted)
      : budget(bound, clientShare, leastRate), trustedProxies(std::move(trusted)) {}
  MemoryBudget budget;
  std::optional<core::AddressSet> trustedProxies;
};

class Headers;

// The key a client's memory is charged under: an IPv4 address, an IPv6 /64.
std::string MemoryClient(const std::optional<core::IpAddress>& address);

// What one request holds of a budget, charged to one client and given back
// when it ends.
class MemoryCharge {
 public:
  MemoryCharge(MemoryBudget& budget, std::string client) : budget_(budget), client_(std::move(client)) {}
  ~MemoryCharge() { Set(0); }
  MemoryCharge(const MemoryCharge&) = delete;
  MemoryCharge& operator=(const MemoryCharge&) = delete;

  // The request now holds `bytes`: takes or gives back the difference. False
  // when taking it would pass a bound; the charge stays as it was.
  bool Set(std::uint64_t bytes);
  // Moves what is charged to another client; false (the charge left where it
  // was) when that client has no room for it.
  bool MoveTo(const std::string& client);
  std::uint64_t Charged() const { return charged_; }
  // The most this request held at once.
  std::uint64_t Peak() const { return peak_; }

 private:
  MemoryBudget& budget_;
  std::string client_;
  std::uint64_t charged_ = 0;
  std::uint64_t peak_ = 0;
};

// Once a head from `peer` is read, its memory and its body's are the
// client's that a trusted proxy names; false when that client has no room
// for them, or for the `announced` length of the body.
bool ChargeToClient(const ListenerMemory& memory, const std::optional<core::IpAddress>& peer, const Headers& head,
                    std::uint64_t announced, MemoryCharge& charge);

}  // namespace web
