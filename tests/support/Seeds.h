#pragma once

// Fixtures of the unit tests double as seeds for the fuzz targets: with VV_FUZZ_SEEDS set, each
// one is also written to $VV_FUZZ_SEEDS/<target>/, named by its hash.
#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace vvtest {

inline void saveSeed(const char *target, const QByteArray &bytes)
{
    constexpr qsizetype kLargestSeed = 1 << 20;
    const QByteArray root = qgetenv("VV_FUZZ_SEEDS");
    if (root.isEmpty() || bytes.size() > kLargestSeed)
        return;
    const QString folder = QFile::decodeName(root) + u'/' + QString::fromLatin1(target);
    QDir().mkpath(folder);
    QFile file(
        folder + u'/' +
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex()));
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

} // namespace vvtest
