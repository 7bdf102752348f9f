#pragma once

// Archives written with libzip for the benchmarks.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <zip.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace vvbench {

// Writes one archive of all entries, entry row named nameOf(row), each with the given method
// (ZIP_CM_DEFLATE is asked for explicitly, so libzip never falls back to storing a picture that
// deflates poorly).
inline void writeArchive(const QString &path, const QList<QByteArray> &entries, zip_int32_t method,
                         const std::function<QString(int)> &nameOf)
{
    int error = 0;
    std::unique_ptr<zip_t, decltype(&zip_discard)> za(
        zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error),
        &zip_discard);
    if (!za)
        throw std::runtime_error("cannot create " + path.toStdString());
    const auto fail = [&](const char *what) {
        return std::runtime_error(std::string(what) + " " + path.toStdString() + ": " +
                                  zip_strerror(za.get()));
    };
    for (int row = 0; row < entries.size(); ++row) {
        // The bytes stay with the caller until the archive is closed.
        zip_source_t *source = zip_source_buffer(za.get(), entries[row].constData(),
                                                 zip_uint64_t(entries[row].size()), 0);
        if (!source)
            throw fail("cannot add to");
        const zip_int64_t index =
            zip_file_add(za.get(), nameOf(row).toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            throw fail("cannot add to");
        }
        if (zip_set_file_compression(za.get(), zip_uint64_t(index), method, 0) < 0)
            throw fail("cannot set the method in");
    }
    if (zip_close(za.get()) != 0)
        throw fail("cannot write");
    (void)za.release(); // closed: nothing is left to discard
}

} // namespace vvbench
