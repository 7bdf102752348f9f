// The ZIP source: listing an archive's images and showing one entry at a time.
#include "ui/TForm1.h"

#include "platform/Error.h"
#include "platform/Paths.h"

namespace vv {

QString TForm1::scratchFolder() const
{
    return joinPath(exeFolda, QStringLiteral("temp"));
}

void TForm1::filMeiFromZip(const QString &filmei)
{
    throw Error(QStringLiteral("ZIPファイル「") + filmei + QStringLiteral("」はまだ開けません。"));
}

void TForm1::ZIPfilHyouji(const QString &)
{
}

} // namespace vv
