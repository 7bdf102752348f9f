// The archive listing as the viewer does it, over any bytes: open, then for every entry its
// header refusal or its check through the decompressor. Only vv::Error may come out, and
// nothing may be written outside the scratch folder (which is emptied after each input).
#include "base/Error.h"
#include "platform/archive/EmptyScratch.h"
#include "platform/archive/ScratchLayout.h"
#include "platform/archive/ZipArchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

const QString &workFolder()
{
    static const QString folder = [] {
        const QString base =
            QDir::tempPath() + QStringLiteral("/vv-fuzz-zip-") + QString::number(::getpid());
        QDir().mkpath(base + QStringLiteral("/scratch"));
        return base;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString archive = workFolder() + QStringLiteral("/in.zip");
    const QString scratch = workFolder() + QStringLiteral("/scratch");
    {
        QFile file(archive);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    try {
        vv::ZipArchive zip(archive);
        for (qsizetype i = 0; i < zip.count(); ++i) {
            if (!zip.refusal(i).isEmpty())
                continue;
            try {
                zip.verify(i, vv::ScratchPlace{workFolder(), {QStringLiteral("scratch")}});
            } catch (const vv::Error &) {
            }
        }
    } catch (const vv::Error &) {
    }
    vv::emptyScratchFolder(scratch);
    // The workspace holds the archive and the scratch folder, nothing else.
    if (QDir(workFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) !=
        QStringList({QStringLiteral("in.zip"), QStringLiteral("scratch")}))
        std::abort();
    return 0;
}
