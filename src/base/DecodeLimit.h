#pragma once

#include <QtGlobal>

// The bound of one decode's memory, shared by every room that lets outside bytes grow into
// memory: the decoders (which also hand it to Qt's readers) and the archive readers (no entry
// larger than it is extracted, no picture being larger).
namespace vv {

// The bound the machine calls for, in megabytes: QT_IMAGEIO_MAXALLOC when set (0: none), else
// half of physical memory, at least 1 GiB. Read anew at every call.
[[nodiscard]] int decodeLimitMegabytesForMachine();
// Sets the bound in force (megabytes; 0 or less: no bound).
void setDecodeLimitMegabytes(int megabytes);
// The bound in force in bytes: what was set last, else the machine's (max when there is none).
[[nodiscard]] qint64 decodeLimitBytes();

// Physical memory in bytes, or 0 when the system does not say (one file per system family).
[[nodiscard]] qint64 physicalMemoryBytes();

} // namespace vv
