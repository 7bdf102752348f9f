#include "platform/files/FileStamp.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <QDir>
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace vv {

#ifdef Q_OS_WIN

namespace {

qint64 fileTimeNs(LARGE_INTEGER time)
{
    // 100 ns ticks since 1601 to nanoseconds since 1970.
    constexpr qint64 kEpochTicks = 116444736000000000LL;
    return (time.QuadPart - kEpochTicks) * 100;
}

} // namespace

FileStamp fileStampOf(const QString &path)
{
    const HANDLE file =
        CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                    FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    FileStamp stamp;
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    if (GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) {
        stamp.size = qint64((quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
        stamp.modifiedMs = fileTimeNs(basic.LastWriteTime) / 1000000;
        stamp.volume = info.dwVolumeSerialNumber;
        stamp.fileNumber = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        stamp.changedNs = fileTimeNs(basic.ChangeTime);
    }
    CloseHandle(file);
    return stamp;
}

#else

FileStamp fileStampOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    FileStamp stamp;
    stamp.size = qint64(st.st_size);
    stamp.modifiedMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    stamp.volume = quint64(st.st_dev);
    stamp.fileNumber = quint64(st.st_ino);
    stamp.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    return stamp;
}

#endif

} // namespace vv
