// RAR, 7z and tar (and compressed tar) listing and extraction as the viewer does them, over any
// bytes: list, then for every entry its header refusal, its check, and its extraction, forwards
// and then backwards through a second reader. Only vv::Error may come out, and nothing may be
// written outside the scratch folder (which is emptied after each input).
#include "base/Error.h"
#include "platform/archive/EmptyScratch.h"
#include "platform/archive/ScratchLayout.h"
#include "platform/archive/StreamArchive.h"

#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {

const QString &workFolder()
{
    static const QString folder = [] {
        const QString base =
            QDir::tempPath() + QStringLiteral("/vv-fuzz-archive-") + QString::number(::getpid());
        QDir().mkpath(base + QStringLiteral("/scratch"));
        return base;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString archive = workFolder() + QStringLiteral("/in.cbr");
    const QString scratchPath = workFolder() + QStringLiteral("/scratch");
    {
        QFile file(archive);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    const vv::ScratchPlace scratch{workFolder(), {QStringLiteral("scratch")}};
    try {
        vv::StreamArchive reader(archive);
        for (qsizetype i = 0; i < reader.count(); ++i) {
            if (!reader.refusal(i).isEmpty())
                continue;
            try {
                reader.verify(i, scratch);
            } catch (const vv::Error &) {
            }
        }
        const std::unique_ptr<vv::ArchiveReader> other = reader.another();
        for (qsizetype i = other->count() - 1; i >= 0; --i) {
            try {
                (void)other->extract(other->name(i), scratch);
            } catch (const vv::Error &) {
            }
        }
    } catch (const vv::Error &) {
    }
    vv::emptyScratchFolder(scratchPath);
    // The workspace holds the archive and the scratch folder, nothing else.
    if (QDir(workFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) !=
        QStringList({QStringLiteral("in.cbr"), QStringLiteral("scratch")}))
        std::abort();
    return 0;
}
