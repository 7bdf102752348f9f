// Modules on Windows: the DLL is opened once, shared for reading only, so nothing can write,
// cut short, rename or delete it between the check and the load; its PE headers are checked
// against the file's size, then the system loads it by its path while that handle is held.
#include "platform/picture/formats/ModuleFile.h"

#include <QDir>

#ifndef NOMINMAX
#define NOMINMAX // keep std::min and std::max usable
#endif
#include <windows.h>

#include <cstddef>

namespace vv {

namespace {

#if defined(_M_ARM64) || defined(__aarch64__)
constexpr WORD kOwnMachine = IMAGE_FILE_MACHINE_ARM64;
#elif defined(_M_X64) || defined(__x86_64__)
constexpr WORD kOwnMachine = IMAGE_FILE_MACHINE_AMD64;
#else
constexpr WORD kOwnMachine = IMAGE_FILE_MACHINE_I386;
#endif

class Handle {
public:
    explicit Handle(HANDLE handle) : handle(handle) {}
    ~Handle()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    const HANDLE handle;
};

// Reads exactly length bytes at offset; false when the file ends first or a read fails.
bool readAt(HANDLE file, quint64 offset, void *out, DWORD length)
{
    OVERLAPPED at{};
    at.Offset = DWORD(offset & 0xffffffffu);
    at.OffsetHigh = DWORD(offset >> 32);
    DWORD got = 0;
    return ReadFile(file, out, length, &got, &at) && got == length;
}

// True when the length bytes at offset lie within a file of size bytes.
bool within(quint64 offset, quint64 length, quint64 size)
{
    return offset <= size && length <= size - offset;
}

QString cutShort()
{
    return QString::fromUtf8("ファイルが途中で切れています");
}

QString notALibrary()
{
    return QString::fromUtf8("共有ライブラリのファイルではありません");
}

// Why the file, size bytes long, is not a whole DLL of this system; empty when its headers,
// its section table and every section's data lie within the file.
QString layoutProblem(HANDLE file, quint64 size)
{
    if (size == 0)
        return QString::fromUtf8("空のファイルです");
    IMAGE_DOS_HEADER dos{};
    if (size < sizeof dos) {
        char head[2] = {};
        const DWORD length = size < 2 ? DWORD(size) : 2;
        if (!readAt(file, 0, head, length))
            return cutShort();
        return head[0] == 'M' && (length < 2 || head[1] == 'Z') ? cutShort() : notALibrary();
    }
    if (!readAt(file, 0, &dos, sizeof dos))
        return cutShort();
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0)
        return notALibrary();
    const quint64 nt = quint64(dos.e_lfanew);
    DWORD signature = 0;
    IMAGE_FILE_HEADER header{};
    if (!within(nt, sizeof signature + sizeof header, size) ||
        !readAt(file, nt, &signature, sizeof signature) ||
        !readAt(file, nt + sizeof signature, &header, sizeof header))
        return cutShort();
    if (signature != IMAGE_NT_SIGNATURE || !(header.Characteristics & IMAGE_FILE_DLL))
        return notALibrary();
    if (header.Machine != kOwnMachine)
        return QString::fromUtf8("このシステム用のものではありません");
    const quint64 optional = nt + sizeof signature + sizeof header;
    IMAGE_OPTIONAL_HEADER options{};
    if (header.SizeOfOptionalHeader < offsetof(IMAGE_OPTIONAL_HEADER, DataDirectory))
        return QString::fromUtf8("ヘッダーが壊れています");
    const DWORD optionalLength =
        header.SizeOfOptionalHeader < sizeof options ? header.SizeOfOptionalHeader : sizeof options;
    if (!within(optional, header.SizeOfOptionalHeader, size) ||
        !readAt(file, optional, &options, optionalLength))
        return cutShort();
    if (options.Magic != IMAGE_NT_OPTIONAL_HDR_MAGIC)
        return QString::fromUtf8("このシステム用のものではありません");
    if (!within(0, options.SizeOfHeaders, size))
        return cutShort();
    const quint64 table = optional + header.SizeOfOptionalHeader;
    if (!within(table, quint64(header.NumberOfSections) * sizeof(IMAGE_SECTION_HEADER), size))
        return cutShort();
    for (quint64 i = 0; i < header.NumberOfSections; ++i) {
        IMAGE_SECTION_HEADER section{};
        if (!readAt(file, table + i * sizeof section, &section, sizeof section))
            return cutShort();
        if (section.SizeOfRawData > 0 &&
            !within(section.PointerToRawData, section.SizeOfRawData, size))
            return cutShort();
    }
    return {};
}

QString systemReason(DWORD error)
{
    if (error == ERROR_ACCESS_DENIED)
        return QString::fromUtf8("読む権限がありません");
    if (error == ERROR_SHARING_VIOLATION)
        return QString::fromUtf8("ほかのプログラムが書き込んでいます");
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString reason = length > 0 ? QString::fromWCharArray(text, int(length)).trimmed()
                                : QStringLiteral("error %1").arg(error);
    LocalFree(text);
    return reason;
}

} // namespace

ModuleLoad loadModuleFile(const QString &path, const char *entry)
{
    using State = ModuleLoad::State;
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    const Handle file(CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return {State::Missing, nullptr, {}};
        return {State::Unloadable, nullptr, systemReason(error)};
    }
    if (GetFileType(file.handle) != FILE_TYPE_DISK)
        return {State::Damaged, nullptr, QString::fromUtf8("通常のファイルではありません")};
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.handle, &size))
        return {State::Unloadable, nullptr, systemReason(GetLastError())};
    if (const QString problem = layoutProblem(file.handle, quint64(size.QuadPart));
        !problem.isEmpty())
        return {State::Damaged, nullptr, problem};
    // The libraries it needs come from its own folder first. Once its entry is found, never
    // unloaded: pictures it decoded may live until the end.
    HMODULE library = LoadLibraryExW(name.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!library) {
        const DWORD error = GetLastError();
        if (error == ERROR_BAD_EXE_FORMAT)
            return {State::Damaged, nullptr, QString::fromUtf8("ヘッダーが壊れています")};
        return {State::Unloadable, nullptr, systemReason(error)};
    }
    void *found = reinterpret_cast<void *>(GetProcAddress(library, entry));
    if (!found) {
        FreeLibrary(library);
        return {State::NoEntry, nullptr, {}};
    }
    return {State::Loaded, found, {}};
}

} // namespace vv
