#include "platform/system/ErrorReport.h"

#include "base/Error.h"
#include "base/WorkControl.h"
#include "platform/system/Dialogs.h"

#include <QStringList>
#include <cstdio>
#include <new>

namespace vv {

namespace {

// The report's state, touched on the UI thread alone (every report comes from an event handler).
Dialogs *errorDialogs = nullptr;
int boxesOpen = 0;
bool showingWaiting = false;
QString shownNow;    // the text of the error box open now, if any
QStringList waiting; // errors reported while a box was open, in the order they came

void writeToStderr(const QString &text) noexcept
{
    try {
        std::fprintf(stderr, "Vavevizez: %s\n", text.toLocal8Bit().constData());
    } catch (...) {
        std::fputs("Vavevizez: error while reporting an error\n", stderr);
    }
}

// Shows the errors that wait, each in a box of its own, one after another, unless a box is
// open: then the last one to close calls this again. An error reported while one of them is
// open joins the end of the line.
void showWaiting() noexcept
{
    if (showingWaiting)
        return;
    showingWaiting = true;
    while (boxesOpen == 0 && errorDialogs && !waiting.isEmpty()) {
        QString text = waiting.takeFirst();
        try {
            const OpenBox open;
            shownNow = text;
            errorDialogs->showError(text);
        } catch (...) {
            writeToStderr(text);
        }
        shownNow.clear();
    }
    showingWaiting = false;
}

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
    if (!dialogs) {
        for (const QString &text : std::as_const(waiting))
            writeToStderr(text);
        waiting.clear();
    }
}

void reportCurrentException() noexcept
{
    try {
        if (isCancellation())
            return;
        const QString text = messageOfCurrentException();
        if (!errorDialogs) {
            writeToStderr(text);
            return;
        }
        // Errors never stack modal boxes on top of each other, and none is lost: an error
        // that comes while a box is open waits for it.
        if (text != shownNow && !waiting.contains(text))
            waiting.append(text);
        showWaiting();
    } catch (...) {
        std::fputs("Vavevizez: error while reporting an error\n", stderr);
    }
}

OpenBox::OpenBox()
{
    ++boxesOpen;
}

OpenBox::~OpenBox()
{
    if (--boxesOpen == 0)
        showWaiting();
}

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {}

bool Application::notify(QObject *receiver, QEvent *event)
{
    bool handled = false;
    guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

} // namespace vv
