#pragma once

#include <string>

#include "image/module.hpp"

namespace image {

// Loads the image module the build names (once; later calls give the same
// answer) and starts its library. None, with `problem` saying why, when it
// could not be loaded or started.
const ImageApi* LoadImages(std::string& problem);

}  // namespace image
