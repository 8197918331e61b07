#pragma once

#include "dao/column_limits.hpp"

namespace check {

// The checks refuse what the columns cannot hold.
using dao::MaxIntroBytes;
using dao::MaxLinkChars;
using dao::MaxNameChars;

}  // namespace check
