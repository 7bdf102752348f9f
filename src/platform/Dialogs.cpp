/*
 * Puts the real questions and errors through one blocking message box helper, while the scripted
 * variant records each text and answers at once from its queue.
 */
#include "platform/Dialogs.h"

#include <QApplication>
#include <QMessageBox>

namespace vv {

namespace {

QMessageBox::StandardButton ask(QWidget *parent, QMessageBox::Icon icon, const QString &text,
                                QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton)
{
    // The parent may be null, when none was set or its window is gone; the active window then
    // stands in.
    QMessageBox box(icon, QStringLiteral("Vavevizez"), text, buttons,
                    parent ? parent : QApplication::activeWindow());
    box.setDefaultButton(defaultButton);
    return QMessageBox::StandardButton(box.exec());
}

} // namespace

bool QtDialogs::confirmOk(const QString &text)
{
    return ask(parentWindow, QMessageBox::Question, text, QMessageBox::Ok, QMessageBox::Ok) ==
           QMessageBox::Ok;
}

bool QtDialogs::confirmYesNo(const QString &text)
{
    // Closing the box with Escape counts as No, so only an explicit Yes gives true.
    return ask(parentWindow, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No,
               QMessageBox::No) == QMessageBox::Yes;
}

void QtDialogs::showError(const QString &text)
{
    ask(parentWindow, QMessageBox::Critical, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool ScriptedDialogs::confirmOk(const QString &text)
{
    oks << text;
    // Runs after the text is recorded, so the callback already finds it in oks.
    if (onOk)
        onOk();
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
}

} // namespace vv
