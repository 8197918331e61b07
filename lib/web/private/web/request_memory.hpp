#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "web/client_address.hpp"

namespace web {

// The bytes of request heads and bodies held at once by the connections of
// one listener, against a bound for all of them and a smaller one for each
// client (a key such as ClientGroup gives). Shared by the listener's loops.
class MemoryBudget {
 public:
  // One client may hold `bound / clientShare` (at least 1 byte).
  MemoryBudget(std::uint64_t bound, std::uint64_t clientShare);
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

 private:
  const std::uint64_t bound_;
  const std::uint64_t clientBound_;
  mutable std::mutex mutex_;
  std::uint64_t held_ = 0;
  std::unordered_map<std::string, std::uint64_t> clients_;  // only clients holding bytes

  std::uint64_t OwnLocked(const std::string& client) const;
  void GiveLocked(const std::string& client, std::uint64_t bytes);
};

// One listener's budget, and the proxies trusted to name the client its
// bodies are charged to (none: the peer is).
struct ListenerMemory {
  ListenerMemory(std::uint64_t bound, std::uint64_t clientShare, std::optional<core::AddressSet> trusted)
      : budget(bound, clientShare), trustedProxies(std::move(trusted)) {}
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
