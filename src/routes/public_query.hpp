#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "web/context.hpp"

namespace routes {

// A query's parameters as the public routes read them: a bad value of a
// known parameter refuses the request; unknown parameters are left alone.
class PublicQuery {
 public:
  explicit PublicQuery(const web::Context& ctx);

  bool Bad() const { return bad_; }
  // A value that the caller found bad.
  void Refuse() { bad_ = true; }

  // The value of `name` as sent (decoded); none when absent.
  std::optional<std::string> Text(std::string_view name);
  // A decimal integer in [least, most]; `absent` when the parameter is.
  std::int64_t Integer(std::string_view name, std::int64_t least, std::int64_t most, std::int64_t absent);

 private:
  std::string_view raw_;
  bool bad_ = false;
};

}  // namespace routes
