#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string_view>

#include "web/context.hpp"
#include "web/handler.hpp"

namespace middleware {

// Decides whether a request may go on.
class License {
 public:
  virtual ~License() = default;
  virtual bool Authorization(web::Context& ctx) const = 0;
};

using TokenDigest = std::array<unsigned char, 32>;

// The administrator's credential: the SHA-256 of the token that the
// administrator's requests carry as "Authorization: Bearer <token>". Set once
// at start-up, before the routes are built; unset means nobody is the
// administrator.
bool SetAdminTokenSha256(std::string_view lowercaseHex);
std::optional<TokenDigest> AdminTokenSha256();

// Lets through only the administrator's requests.
class AdminPermit : public License {
 public:
  AdminPermit() : digest_(AdminTokenSha256()) {}
  explicit AdminPermit(std::optional<TokenDigest> digest) : digest_(digest) {}

  bool Authorization(web::Context& ctx) const override;

 private:
  std::optional<TokenDigest> digest_;
};

// The permission gate: refuses with 403 what `license` does not authorise.
web::Handler Permiter(std::shared_ptr<const License> license);

// A new gate of its own for one of the administrator's routes.
inline web::Handler AdminGate() { return Permiter(std::make_shared<AdminPermit>()); }

}  // namespace middleware
