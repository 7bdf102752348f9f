#pragma once

#include <QApplication>
#include <utility>

namespace vv {

class Dialogs;

// The one report of errors that end the work an event started: the message is shown through
// the dialogs given here and the program goes on. Without dialogs it is written to stderr.
void setErrorDialogs(Dialogs *dialogs);
// Reports the exception being handled; call it only inside a catch block.
void reportCurrentException() noexcept;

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
