#pragma once

// Checks shared by the tests of the picture decoders.
#include "platform/picture/Bitmap.h"
#include "support/Checks.h"

#include <QSize>
#include <QString>
#include <QTest>

namespace vvtest {

// The file is refused both as a picture and as a thumbnail, each time with an error that names
// it and says reason.
inline void expectRefusedBothWays(const QString &path, const QString &reason)
{
    for (const bool thumbnail : {false, true}) {
        const QString message = errorOf([&] {
            (void)(thumbnail ? vv::Bitmap::thumbnailFromFile(path, QSize(80, 80))
                             : vv::Bitmap::fromFile(path));
        });
        QVERIFY2(!message.isNull(), thumbnail ? "thumbnail: no error" : "no error");
        QVERIFY2(message.contains(path), qPrintable(message));
        QVERIFY2(message.contains(reason), qPrintable(message));
    }
}

} // namespace vvtest
