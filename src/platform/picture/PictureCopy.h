#pragma once

#include "base/CopyBound.h"

#include <QString>

namespace vv {

// The bound of the copy of an archive entry that is extracted to be decoded as a picture: its
// first bytes must be those of a format the decoders read (else it is refused, label naming it
// in the message, as decoding it would refuse it), and the copy may grow to the decode bound
// (the allocation limit), no picture the decoders take being larger.
[[nodiscard]] CopyBound pictureCopyBound(const QString &label);

} // namespace vv
