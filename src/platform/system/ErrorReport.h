#pragma once

#include <QApplication>
#include <utility>

namespace vv {

class Dialogs;

// The one report of errors that end the work an event started: the message is shown through
// the dialogs given here and the program goes on. Without dialogs it is written to stderr (also
// the errors still waiting when the dialogs are taken away).
void setErrorDialogs(Dialogs *dialogs);
// Reports the exception being handled; call it only inside a catch block. An error reported
// while a box is open (an error's or any other dialog of the platform) waits: once the last box
// is closed, the errors that waited are shown one after another, in the order they came. An
// error whose text is waiting already, or is the one in the error box open now, is not said
// again.
void reportCurrentException() noexcept;

// A box or dialog of the platform is open while one of these lives, so that errors reported
// meanwhile wait for it; when the last one goes, the errors that waited are shown.
class OpenBox {
public:
    OpenBox();
    ~OpenBox();
    OpenBox(const OpenBox &) = delete;
    OpenBox &operator=(const OpenBox &) = delete;
};

// Runs work and reports any exception it raises, so that none crosses Qt's event loop.
template <typename Work> void guarded(Work &&work) noexcept
{
    try {
        std::forward<Work>(work)();
    } catch (...) {
        reportCurrentException();
    }
}

// The application object: every event handler runs under the shared report.
class Application : public QApplication {
public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace vv
