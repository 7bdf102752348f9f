/*
 * Both questions get their heading from one helper before the dialog service asks them.
 */
#include "ui/MessageBoxes.h"

#include "platform/system/Dialogs.h"

namespace vv {

namespace {

QString withProgramName(const QString &moj)
{
    return QStringLiteral("Vavevizez\r\n") + moj;
}

} // namespace

bool myMesejBoxOk(Dialogs *dialogs, const QString &moj)
{
    // A null service short-circuits to false before the text is built.
    return dialogs && dialogs->confirmOk(withProgramName(moj));
}

bool myMesejBoxYesNo(Dialogs *dialogs, const QString &moj)
{
    return dialogs && dialogs->confirmYesNo(withProgramName(moj));
}

} // namespace vv
