/*
 * Turns an avatar outcome into its fixed word, with "not_image" for whatever is not matched.
 */
#include "image/avatar.hpp"

namespace image {

std::string_view AvatarOutcomeWord(AvatarOutcome outcome) {
  switch (outcome) {
    case AvatarOutcome::kOk:
      return "ok";
    case AvatarOutcome::kTooLarge:
      return "too_large";
    case AvatarOutcome::kNotImage:
      break;
  }
  return "not_image";
}

}  // namespace image
