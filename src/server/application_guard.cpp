/*
 * Limits applications by three means: token buckets per client group, a cap on waiting links, and
 * a set of links now being handled. The caller asks for each in turn and keeps the LinkClaim for
 * as long as the link must stay reserved. The log time and the claims have a mutex each, so
 * neither waits for the other.
 */
#include "server/application_guard.hpp"

#include <utility>

namespace server {

namespace {

BucketPolicy policyFrom(const settings::guardStruct& settings) {
  BucketPolicy policy;
  policy.tokensPerPeriod = settings.ApplyPerHour;
  policy.period = std::chrono::seconds(settings.ApplyPeriod);
  policy.burst = settings.ApplyBurst;
  policy.maxBuckets = 100'000;
  policy.logInterval = std::chrono::minutes(1);
  return policy;
}

}  // namespace

// The buckets get a copy of the clock before it is moved into clock_, which holds because clock_
// is declared after buckets_.
ApplicationGuard::ApplicationGuard(const settings::guardStruct& settings,
                                   std::optional<core::AddressSet> trustedProxies, TokenBuckets::Clock clock)
    : clients_{std::move(trustedProxies), web::WithoutProxies::kPeer},
      buckets_(policyFrom(settings), clock),
      maxWaiting_(settings.MaxWaiting),
      refuseDuplicates_(settings.RefuseDuplicates != 0),
      clock_(std::move(clock)) {}

std::string ApplicationGuard::ClientGroupOf(const web::Context& ctx) const {
  return web::ClientGroup(web::ClientAddress(ctx, clients_));
}

bool ApplicationGuard::QueueFull(std::int64_t waiting, bool& log) {
  log = false;
  if (waiting < maxWaiting_) return false;
  const auto now = clock_();
  std::lock_guard lock(capLogMutex_);
  // With a queue that stays full, calls at 0, 30 and 60 seconds set the log flag at 0 and 60.
  if (!capLogged_ || now - *capLogged_ >= std::chrono::minutes(1)) {
    capLogged_ = now;
    log = true;
  }
  return true;
}

ApplicationGuard::LinkClaim ApplicationGuard::Claim(std::string normalisedLink) {
  std::lock_guard lock(claimsMutex_);
  // The set takes a copy, since the claim still needs the link to erase it later.
  if (!claims_.insert(normalisedLink).second) return {};
  return LinkClaim(this, std::move(normalisedLink));
}

void ApplicationGuard::Release(const std::string& link) {
  std::lock_guard lock(claimsMutex_);
  claims_.erase(link);
}

// The source loses its guard, so the link is released once, by the claim that was moved to.
ApplicationGuard::LinkClaim::LinkClaim(LinkClaim&& other) noexcept
    : guard_(std::exchange(other.guard_, nullptr)), link_(std::move(other.link_)) {}

ApplicationGuard::LinkClaim::~LinkClaim() {
  if (guard_ != nullptr) guard_->Release(link_);
}

}  // namespace server
