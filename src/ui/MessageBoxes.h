#pragma once

#include <QString>

namespace vv {

class Dialogs;

// The program's two message boxes. The text shown is "Vavevizez", CR LF, then moj. Without a
// dialog service both return false and show nothing.
bool myMesejBoxOk(Dialogs *dialogs, const QString &moj);
bool myMesejBoxYesNo(Dialogs *dialogs, const QString &moj);

} // namespace vv
