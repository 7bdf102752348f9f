#include "platform/ErrorReport.h"

#include "platform/Dialogs.h"
#include "platform/Error.h"
#include "platform/WorkControl.h"

#include <QPointer>
#include <cstdio>
#include <new>

namespace vv {

namespace {

Dialogs *errorDialogs = nullptr;
bool reporting = false;

QString messageOfCurrentException()
{
    try {
        throw;
    } catch (const Error &e) {
        return e.message();
    } catch (const std::bad_alloc &) {
        return QStringLiteral("メモリが不足しているため、処理を中止しました。");
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("不明なエラーが発生しました。");
    }
}

// Work stopped on request (a close, a newer open) is no error to report.
bool isCancellation()
{
    try {
        throw;
    } catch (const Cancelled &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

void setErrorDialogs(Dialogs *dialogs)
{
    errorDialogs = dialogs;
}

void reportCurrentException() noexcept
{
    try {
        if (isCancellation())
            return;
        const QString text = messageOfCurrentException();
        // A report raised while the error box of another is open goes to stderr, so errors
        // never stack modal boxes on top of each other.
        if (errorDialogs && !reporting) {
            reporting = true;
            errorDialogs->showError(text);
            reporting = false;
        } else {
            std::fprintf(stderr, "Vavevizez: %s\n", text.toLocal8Bit().constData());
        }
    } catch (...) {
        reporting = false;
        std::fputs("Vavevizez: error while reporting an error\n", stderr);
    }
}

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {}

bool Application::notify(QObject *receiver, QEvent *event)
{
    bool handled = false;
    guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

} // namespace vv
