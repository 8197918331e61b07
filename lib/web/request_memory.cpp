#include "web/request_memory.hpp"

#include <algorithm>

namespace web {

MemoryBudget::MemoryBudget(std::uint64_t bound, std::uint64_t clientShare)
    : bound_(bound), clientBound_(std::max<std::uint64_t>(1, bound / std::max<std::uint64_t>(1, clientShare))) {}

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
  if (bytes > clientBound_ - OwnLocked(client) || bytes > bound_ - held_) return false;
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
  return announced <= memory.budget.ClientBound();
}

}  // namespace web
