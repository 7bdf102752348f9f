#include "platform/system/Dialogs.h"

#include "platform/system/ErrorReport.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>

namespace vv {

namespace {

QMessageBox::StandardButton ask(QWidget *parent, QMessageBox::Icon icon, const QString &text,
                                QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton)
{
    const OpenBox open; // errors that wait for it come once the box is gone
    QMessageBox box(icon, QStringLiteral("Vavevizez"), text, buttons, parent);
    box.setDefaultButton(defaultButton);
    return QMessageBox::StandardButton(box.exec());
}

} // namespace

QtDialogs::QtDialogs()
{
    // Qt's file dialog reads and writes its history, last folder and view in a settings file of
    // Qt's own (QtProject.conf in the user's configuration folder). That file is looked for in
    // a folder that cannot exist, so it is neither read nor written. Where the native format
    // is a registry, this changes nothing.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
}

QWidget *QtDialogs::parent() const
{
    return parentWindow ? parentWindow.data() : QApplication::activeWindow();
}

bool QtDialogs::confirmOk(const QString &text)
{
    return ask(parent(), QMessageBox::Question, text, QMessageBox::Ok, QMessageBox::Ok) ==
           QMessageBox::Ok;
}

bool QtDialogs::confirmYesNo(const QString &text)
{
    return ask(parent(), QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No,
               QMessageBox::No) == QMessageBox::Yes;
}

void QtDialogs::showError(const QString &text)
{
    ask(parent(), QMessageBox::Critical, text, QMessageBox::Ok, QMessageBox::Ok);
}

QString QtDialogs::openFileName()
{
    // No filter: any file can be chosen; one file per choice.
    QFileDialog dialog(parent(), QStringLiteral("ファイルを開く"), lastOpenFolder);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    const OpenBox open;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString chosen = QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath();
    lastOpenFolder = QFileInfo(chosen).absolutePath();
    return chosen;
}

QString QtDialogs::folderName()
{
    const OpenBox open;
    const QString chosen =
        QFileDialog::getExistingDirectory(parent(), QStringLiteral("フォルダを選択"));
    return chosen.isEmpty() ? QString() : QFileInfo(chosen).absoluteFilePath();
}

bool ScriptedDialogs::confirmOk(const QString &text)
{
    oks << text;
    if (onOk) {
        const OpenBox open;
        onOk();
    }
    return true;
}

bool ScriptedDialogs::confirmYesNo(const QString &text)
{
    questions << text;
    return answers.isEmpty() ? false : answers.takeFirst();
}

void ScriptedDialogs::showError(const QString &text)
{
    errors << text;
    if (onError) {
        const OpenBox open;
        onError();
    }
}

QString ScriptedDialogs::openFileName()
{
    ++fileDialogs;
    return fileChoices.isEmpty() ? QString() : fileChoices.takeFirst();
}

QString ScriptedDialogs::folderName()
{
    ++folderDialogs;
    return folderChoices.isEmpty() ? QString() : folderChoices.takeFirst();
}

} // namespace vv
