/*
 * Builds a file's stamp through one open handle, so its fields describe the same file even if the
 * path is renamed meanwhile. fileTimeNs moves Windows times to the Unix epoch. The fields are
 * filled together once every query has succeeded; otherwise size stays -1.
 */
#include "platform/files/FileStamp.h"

#include <QDir>

#include <windows.h>

namespace vv {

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
    // Asks for attributes alone and shares everything, so reading a stamp does not keep others
    // from writing, renaming or deleting the file.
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
    // Reached whether or not the queries succeeded, so an opened handle is closed either way.
    CloseHandle(file);
    return stamp;
}

} // namespace vv
