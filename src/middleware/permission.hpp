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

// The SHA-256 written as 64 lowercase hex digits; none for any other text.
std::optional<TokenDigest> ParseTokenDigest(std::string_view lowercaseHex);

// The administrator's credential: the SHA-256 of the token that the
// administrator's requests carry as "Authorization: Bearer <token>" (none:
// nobody is the administrator). Fixed once, at start-up, before any gate is
// built; a second call ends the process (status 2).
void FixAdminCredential(std::optional<TokenDigest> digest);

// Lets through only the administrator's requests.
class AdminPermit : public License {
 public:
  // Under the credential fixed at start-up; ends the process (status 2) when
  // none was fixed yet.
  AdminPermit();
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
