#pragma once

// The common frame of a benchmark program: the application with the image limit raised, no
// dialogs, a temporary folder for the inputs, and any failure printed with exit code 1.
#include "platform/picture/Bitmap.h"
#include "platform/system/Dialogs.h"
#include "platform/system/ErrorReport.h"
#include "ui/TForm1.h"

#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <exception>
#include <stdexcept>

namespace vvbench {

template <typename Run> int benchMain(int argc, char **argv, const char *name, Run &&run)
{
    vv::Application app(argc, argv);
    vv::applyImageAllocationLimit();
    vv::NoDialogs dialogs;
    vv::setErrorDialogs(&dialogs);
    int code = 0;
    try {
        QTemporaryDir scratch;
        if (!scratch.isValid())
            throw std::runtime_error("no temporary folder");
        run(scratch.path(), dialogs);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s: %s\n", name, error.what());
        code = 1;
    }
    vv::setErrorDialogs(nullptr);
    return code;
}

// Shows the main window and waits until it is on screen and its start-up sequence has run.
inline void showStarted(vv::TForm1 &form)
{
    form.show();
    if (!QTest::qWaitForWindowExposed(&form) || !QTest::qWaitFor([&] { return form.isStarted(); }))
        throw std::runtime_error("the main window was never exposed");
}

} // namespace vvbench
