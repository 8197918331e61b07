#pragma once

#include <cstddef>

namespace web {

// The checks below take `connectionsOpen`: the client connections open in
// the process, over every loop and listener (Loops::ConnectionsOpen).

// Reads the descriptor limit (the soft one) the checks below compare with;
// called when a listener starts, after the limit was raised.
void NoteDescriptorLimit(long connectionsOpen);

// Descriptors kept free of connections below the limit, for the database,
// the log and accepting: a twentieth of the limit, 16 to 1024.
std::size_t DescriptorReserve(std::size_t limit);

// Open connections have reached the limit less its reserve and the
// descriptors that were open besides connections when the last listener
// started (so that, for one, the database's and the sanitizers' own still
// find one free).
bool NearDescriptorLimit(long connectionsOpen);

// The descriptor limit last read (0 before any).
std::size_t DescriptorLimit();

// When accepting fails for want of a descriptor and nothing can be closed
// for it: frees the spare descriptor kept for this, accepts one connection
// from `listener` and closes it at once, then takes the spare again. False
// when there was no connection to take or the spare was in use.
bool AcceptAndClose(int listener);

}  // namespace web
