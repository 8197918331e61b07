#pragma once

namespace core {

// The local zone (TZ, TZDIR, /etc/localtime) is read once, on the first
// conversion, and kept for the life of the process. Tests that change TZ call
// this afterwards: the next conversion reads the environment again. Zones
// read before stay valid for conversions still running on other threads.
void ReloadLocalZoneForTesting();

}  // namespace core
