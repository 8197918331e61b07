#pragma once

// The guard of the open application route: a rate per client, a cap on the
// links that wait for approval, and one application per link at a time.
// Shared by every thread that serves requests.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "settings/guard_section.hpp"
#include "server/token_buckets.hpp"
#include "web/client_address.hpp"
#include "web/context.hpp"

namespace server {

class ApplicationGuard {
 public:
  // Clients are read through `trustedProxies`; without that setting no
  // header is believed and the peer is the client.
  ApplicationGuard(const settings::guardStruct& settings, std::optional<core::AddressSet> trustedProxies,
                   TokenBuckets::Clock clock = &std::chrono::steady_clock::now);

  // The key of the request's client: its address, an IPv6 one as its /64.
  std::string ClientGroupOf(const web::Context& ctx) const;

  // One token of the client's bucket (clients keyed by ClientGroupOf).
  TakeOutcome TakeToken(std::string_view clientGroup) { return buckets_.Take(clientGroup); }

  // True when `waiting` links already fill the queue; `log` is set on the
  // first such answer in a minute.
  bool QueueFull(std::int64_t waiting, bool& log);
  std::int64_t MaxWaiting() const { return maxWaiting_; }

  bool RefusesDuplicates() const { return refuseDuplicates_; }

  // Holds a normalised link while its application is tested and stored;
  // a second claim of the same link meanwhile is not held.
  class LinkClaim {
   public:
    LinkClaim() = default;
    LinkClaim(LinkClaim&& other) noexcept;
    LinkClaim& operator=(LinkClaim&&) = delete;
    ~LinkClaim();
    bool Held() const { return guard_ != nullptr; }

   private:
    friend class ApplicationGuard;
    LinkClaim(ApplicationGuard* guard, std::string link) : guard_(guard), link_(std::move(link)) {}
    ApplicationGuard* guard_ = nullptr;
    std::string link_;
  };
  LinkClaim Claim(std::string normalisedLink);

 private:
  void Release(const std::string& link);

  const web::ClientRule clients_;
  TokenBuckets buckets_;
  const std::int64_t maxWaiting_;
  const bool refuseDuplicates_;
  const TokenBuckets::Clock clock_;
  std::mutex capLogMutex_;
  std::optional<std::chrono::steady_clock::time_point> capLogged_;
  std::mutex claimsMutex_;
  std::unordered_set<std::string> claims_;
};

}  // namespace server
