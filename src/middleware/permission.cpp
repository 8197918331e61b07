/*
 * Guards routes by comparing the SHA-256 of a request's bearer token with a digest fixed at
 * start-up. FixAdminCredential must run first; a default-built AdminPermit then copies the digest,
 * and its Authorization reads only that copy. Permiter wraps a License in a handler that ends the
 * chain on refusal.
 */
#include "middleware/permission.hpp"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include "consts/resp_header.hpp"
#include "core/ascii_case.hpp"
#include "core/exit_diagnostic.hpp"
#include "logging/logging.hpp"

namespace middleware {

namespace {

// Written once, on the main thread, before the routes are built.
bool credentialFixed = false;
// Also empty when fixed to no credential, which is why credentialFixed is kept beside it.
std::optional<TokenDigest> adminDigest;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The token of "Bearer <token>"; the scheme is matched case-insensitively.
std::string_view bearerToken(std::string_view authorization) {
  constexpr std::string_view scheme = "bearer ";
  // A header of just "Bearer " is refused too, so an empty result covers both a wrong scheme and a
  // missing token.
  if (authorization.size() <= scheme.size() || !core::EqualFold(authorization.substr(0, scheme.size()), scheme)) {
    return {};
  }
  return authorization.substr(scheme.size());
}

}  // namespace

std::optional<TokenDigest> ParseTokenDigest(std::string_view lowercaseHex) {
  TokenDigest digest{};
  if (lowercaseHex.size() != digest.size() * 2) return std::nullopt;
  for (std::size_t i = 0; i < digest.size(); ++i) {
    const int high = hexValue(lowercaseHex[2 * i]);
    const int low = hexValue(lowercaseHex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // Two digits make one byte: "af" gives 10 * 16 + 15 = 175.
    digest[i] = static_cast<unsigned char>(high * 16 + low);
  }
  return digest;
}

void FixAdminCredential(std::optional<TokenDigest> digest) {
  if (credentialFixed) core::ExitWithDiagnostic("brindlet: the administrator's credential is fixed twice");
  credentialFixed = true;
  adminDigest = digest;
}

AdminPermit::AdminPermit() : digest_(adminDigest) {
  if (!credentialFixed) {
    core::ExitWithDiagnostic("brindlet: an administrator's gate is built before the credential is fixed");
  }
}

bool AdminPermit::Authorization(web::Context& ctx) const {
  // With no credential everyone is refused, and digest_ is not dereferenced below.
  if (!digest_) return false;
  const std::string_view token = bearerToken(ctx.GetHeader("Authorization"));
  if (token.empty()) return false;
  TokenDigest presented{};
  SHA256(reinterpret_cast<const unsigned char*>(token.data()), token.size(), presented.data());
  // Compares in constant time, so the duration does not tell how many leading bytes matched.
  return CRYPTO_memcmp(presented.data(), digest_->data(), presented.size()) == 0;
}

web::Handler Permiter(std::shared_ptr<const License> license) {
  // The closure shares ownership, so the license lives as long as the handler.
  auto gate = [license = std::move(license)](web::Context& context) {
    if (license->Authorization(context)) return;
    context.Abort();
    logging::Print("Abort");
    context.JSON(403, consts::ForbiddenErrorRespHeader);
  };
  return web::Handler(std::move(gate), "middleware.Permiter");
}

}  // namespace middleware
