#pragma once

#include <QString>

#include <functional>

namespace vv {

class WorkControl;

// Runs work on a worker thread while the calling (UI) thread waits in a local event loop, so
// the window keeps painting and answering: a close or a new open can cancel the work through
// control, and onProgress sees control's latest report a few times a second. Returns once the
// work has ended, rethrowing what it threw (Cancelled when it was stopped). work must not touch
// widgets.
void runResponsive(WorkControl &control, const std::function<void()> &work,
                   const std::function<void(const QString &)> &onProgress = {});

} // namespace vv
