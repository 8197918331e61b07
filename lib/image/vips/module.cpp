/*
 * Hands out the module's function table, static so the pointer stays valid.
 */
#include "image/module.hpp"

extern "C" __attribute__((visibility("default"))) const image::ImageApi* brindlet_image_api() {
  static constexpr image::ImageApi api{image::StartImages, image::MakeAvatars};
  return &api;
}
