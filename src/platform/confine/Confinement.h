#pragma once

#include <QtGlobal>

namespace vv {

// The walls the decoder process puts up around itself before it reads its first request, once
// everything its libraries load lazily has been loaded: no new privileges; every descriptor but
// the standard ones and socket closed (standard input and output on /dev/null, errors still to
// the viewer's); address space bounded by memoryBound; new user and network namespaces and a
// Landlock domain with no file access where the kernel allows them; and last a system-call
// filter that ends the process on any call decoding does not make: no open, socket, connect,
// exec, ptrace or fork. Returns false when the filter itself could not be put up, and the
// process must not decode then. Sanitizer builds keep the address space unbounded (their
// shadow memory reserves terabytes) and allow the few calls their runtime makes.
[[nodiscard]] bool confineDecoder(int socket, qint64 memoryBound);

// What the walls let through, for the test build's probes: each of these ends the process.
void tryOpeningFile();
void tryOpeningSocket();
void tryStartingProgram();

} // namespace vv
