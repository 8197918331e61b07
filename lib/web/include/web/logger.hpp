#pragma once

#include "web/client_address.hpp"
#include "web/handler.hpp"

namespace web {

// The access log: runs the rest of the chain, then writes one line per
// request on standard output (colours when it is a terminal and TERM is not
// "dumb"). The lines of one turn of the loop go out together at its end.
// The client shown is the one `clients` names.
Handler Logger(ClientRule clients = {});

}  // namespace web
