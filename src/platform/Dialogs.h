#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

namespace vv {

// The modal message boxes of the platform. Texts arrive complete (program name line included).
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A confirmation with the single button OK; true when closed with OK.
    virtual bool confirmOk(const QString &text) = 0;
    // A question with Yes and No, No as default; true only for Yes.
    virtual bool confirmYesNo(const QString &text) = 0;
    // The report of an error that ended an open or a show.
    virtual void showError(const QString &text) = 0;
};

// Real message boxes, each a child of the main window, so that they stay over it and go
// when it closes.
class QtDialogs : public Dialogs {
public:
    void setParentWindow(QWidget *window) { parentWindow = window; }

    bool confirmOk(const QString &text) override;
    bool confirmYesNo(const QString &text) override;
    void showError(const QString &text) override;

private:
    QPointer<QWidget> parentWindow;
};

// Records every text and returns set answers, so that no modal dialog ever blocks a test.
class ScriptedDialogs : public Dialogs {
public:
    bool confirmOk(const QString &text) override;
    bool confirmYesNo(const QString &text) override;
    void showError(const QString &text) override;

    QStringList oks;            // texts of confirmOk, in order
    QStringList questions;      // texts of confirmYesNo, in order
    QStringList errors;         // texts of showError, in order
    QList<bool> answers;        // answers for confirmYesNo, taken from the front; No when empty
    std::function<void()> onOk; // runs while a confirmOk box would be open
};

// A platform that offers no dialog service: shows nothing, answers false.
class NoDialogs : public Dialogs {
public:
    bool confirmOk(const QString &) override { return false; }
    bool confirmYesNo(const QString &) override { return false; }
    void showError(const QString &) override {}
};

} // namespace vv
