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
    // The open-file dialog: any one file; its full path, or empty when cancelled.
    virtual QString openFileName() = 0;
    // The folder-selection dialog: the chosen folder's full path, or empty when cancelled.
    virtual QString folderName() = 0;
};

// Real message boxes and file dialogs, each a child of the main window, so that they stay over
// it and go when it closes. Errors reported while one is open wait for it (see OpenBox).
// Qt's file dialog keeps no history: the viewer's settings file is its only configuration.
class QtDialogs : public Dialogs {
public:
    QtDialogs();
    void setParentWindow(QWidget *window) { parentWindow = window; }

    bool confirmOk(const QString &text) override;
    bool confirmYesNo(const QString &text) override;
    void showError(const QString &text) override;
    QString openFileName() override;
    QString folderName() override;

private:
    [[nodiscard]] QWidget *parent() const;

    QPointer<QWidget> parentWindow;
    QString lastOpenFolder; // the open-file dialog starts where the previous choice was made
};

// Records every text and returns set answers, so that no modal dialog ever blocks a test.
class ScriptedDialogs : public Dialogs {
public:
    bool confirmOk(const QString &text) override;
    bool confirmYesNo(const QString &text) override;
    void showError(const QString &text) override;
    QString openFileName() override;
    QString folderName() override;

    QStringList oks;               // texts of confirmOk, in order
    QStringList questions;         // texts of confirmYesNo, in order
    QStringList errors;            // texts of showError, in order
    QList<bool> answers;           // answers for confirmYesNo, taken from the front; No when empty
    std::function<void()> onOk;    // runs while a confirmOk box would be open
    std::function<void()> onError; // runs while an error box would be open
    // Choices of the file and folder dialogs, taken from the front; cancel when empty.
    QStringList fileChoices;
    QStringList folderChoices;
    int fileDialogs = 0;   // how often the open-file dialog was shown
    int folderDialogs = 0; // how often the folder dialog was shown
};

// A platform that offers no dialog service: shows nothing, answers false.
class NoDialogs : public Dialogs {
public:
    bool confirmOk(const QString &) override { return false; }
    bool confirmYesNo(const QString &) override { return false; }
    void showError(const QString &) override {}
    QString openFileName() override { return {}; }
    QString folderName() override { return {}; }
};

} // namespace vv
