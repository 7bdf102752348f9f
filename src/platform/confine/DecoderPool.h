#pragma once

#include "platform/confine/DecodeProtocol.h"
#include "platform/picture/Bitmap.h"

#include <QString>

#include <chrono>

namespace vv {

class WorkControl;

// The longest a decoder process may take for one picture before it is ended.
inline constexpr std::chrono::seconds kDecodeTimeBound{20};

// The viewer's decoder processes: count of them, started from executable at the first call
// (the program calls it at the top of main, so they are ready when the first picture is) and
// reused for every decode; later calls change nothing. A process that crashes, is ended by its
// walls, runs out of its memory bound or out of time, or whose decode is no longer wanted, is
// ended and replaced by a new one.
void startDecoderPool(const QString &executable, int count);
// The decoder's executable: beside this program's in the build, in the formats module's folder
// when installed; empty on systems without one.
[[nodiscard]] QString decoderExecutable();
// Whether decodes go to the pool: it was started and its executable is there.
[[nodiscard]] bool decoderPoolStarted();
// Ends the processes; decodes run here again after it.
void stopDecoderPool();

// Decodes the file ask names in a process of the pool (waiting for one to be free). Throws
// Error as the decode in this process would, naming the picture, also for a fault of the
// process; throws Cancelled when control is cancelled meanwhile (the process is then ended).
[[nodiscard]] Bitmap decodeConfined(const DecodeAsk &ask, const WorkControl *control = nullptr);

} // namespace vv
