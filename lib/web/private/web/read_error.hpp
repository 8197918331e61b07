#pragma once

#include <boost/system/error_code.hpp>

namespace web {

// What to answer a request whose reading failed with `ec`: 400, 413, 431 or
// 501 for a request refused as sent, 0 for closing without an answer (the
// peer closed or reset the connection, or stopped in the middle).
int StatusForReadError(const boost::system::error_code& ec);

}  // namespace web
