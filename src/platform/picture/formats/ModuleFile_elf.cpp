// Modules on systems whose libraries are ELF files (Linux and its kin): the file's headers
// are read through one open descriptor, and the same descriptor is what the loader opens,
// through /proc/self/fd.
#include "platform/picture/formats/ModuleFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vv {

namespace {

using Ehdr = ElfW(Ehdr);
using Phdr = ElfW(Phdr);
using Shdr = ElfW(Shdr);

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kOwnData = ELFDATA2LSB;
#else
constexpr unsigned char kOwnData = ELFDATA2MSB;
#endif
constexpr unsigned char kOwnClass = sizeof(void *) == 8 ? ELFCLASS64 : ELFCLASS32;

class Descriptor {
public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor()
    {
        if (fd >= 0 && !kept)
            ::close(fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    const int fd;
    bool kept = false; // left open for the rest of the run
};

// Reads exactly length bytes at offset; false when the file ends first or a read fails.
bool readAt(int fd, quint64 offset, void *out, size_t length)
{
    auto *bytes = static_cast<char *>(out);
    while (length > 0) {
        const ssize_t got = ::pread(fd, bytes, length, off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        length -= size_t(got);
        offset += quint64(got);
    }
    return true;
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

QString brokenHeaders()
{
    return QString::fromUtf8("ヘッダーが壊れています");
}

// Why the file on fd, size bytes long, is not a whole ELF library of this system; empty when
// its header tables, every segment and every section with contents lie within the file.
QString layoutProblem(int fd, quint64 size)
{
    if (size == 0)
        return QString::fromUtf8("空のファイルです");
    unsigned char ident[EI_NIDENT] = {};
    const size_t identLength = size < EI_NIDENT ? size_t(size) : EI_NIDENT;
    if (!readAt(fd, 0, ident, identLength))
        return cutShort();
    if (std::memcmp(ident, ELFMAG, std::min<size_t>(identLength, SELFMAG)) != 0)
        return QString::fromUtf8("共有ライブラリのファイルではありません");
    if (size < sizeof(Ehdr))
        return cutShort();
    if (ident[EI_CLASS] != kOwnClass || ident[EI_DATA] != kOwnData)
        return QString::fromUtf8("このシステム用のものではありません");
    Ehdr header;
    if (!readAt(fd, 0, &header, sizeof header))
        return cutShort();
    if (header.e_type != ET_DYN)
        return QString::fromUtf8("共有ライブラリのファイルではありません");
    if (header.e_phnum == 0 || header.e_phnum == PN_XNUM || header.e_phentsize != sizeof(Phdr))
        return brokenHeaders();
    if (!within(header.e_phoff, quint64(header.e_phnum) * sizeof(Phdr), size))
        return cutShort();
    for (quint64 i = 0; i < header.e_phnum; ++i) {
        Phdr segment;
        if (!readAt(fd, header.e_phoff + i * sizeof(Phdr), &segment, sizeof segment))
            return cutShort();
        if (segment.p_type == PT_LOAD && segment.p_filesz > segment.p_memsz)
            return brokenHeaders();
        if (!within(segment.p_offset, segment.p_filesz, size))
            return cutShort();
    }
    // The section table: not needed to load, but it ends the file as the linker writes it,
    // so any cut shows there; a library without one is taken on its segments alone.
    if (header.e_shoff == 0)
        return {};
    if (header.e_shentsize != sizeof(Shdr))
        return brokenHeaders();
    quint64 sections = header.e_shnum;
    if (sections == 0) { // more than fit the header: the first entry holds the count
        Shdr first;
        if (!readAt(fd, header.e_shoff, &first, sizeof first))
            return cutShort();
        sections = first.sh_size;
    }
    if (sections > size / sizeof(Shdr) || !within(header.e_shoff, sections * sizeof(Shdr), size))
        return cutShort();
    for (quint64 i = 0; i < sections; ++i) {
        Shdr section;
        if (!readAt(fd, header.e_shoff + i * sizeof(Shdr), &section, sizeof section))
            return cutShort();
        if (section.sh_type != SHT_NOBITS && !within(section.sh_offset, section.sh_size, size))
            return cutShort();
    }
    return {};
}

QString systemReason(int error)
{
    if (error == EACCES || error == EPERM)
        return QString::fromUtf8("読む権限がありません");
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

ModuleLoad loadModuleFile(const QString &path, const char *entry)
{
    using State = ModuleLoad::State;
    const QByteArray name = QFile::encodeName(path);
    Descriptor file(::open(name.constData(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return {State::Missing, nullptr, {}};
        return {State::Unloadable, nullptr, systemReason(error)};
    }
    struct stat status {};
    if (::fstat(file.fd, &status) != 0)
        return {State::Unloadable, nullptr, systemReason(errno)};
    if (!S_ISREG(status.st_mode))
        return {State::Damaged, nullptr, QString::fromUtf8("通常のファイルではありません")};
    if (const QString problem = layoutProblem(file.fd, quint64(status.st_size)); !problem.isEmpty())
        return {State::Damaged, nullptr, problem};

    // The loader opens the checked file itself through its descriptor's name, whatever the
    // path now leads to; without /proc it is given the path. Only a file cut short in place
    // in the few system calls between the check and the mapping could still pass.
    const QByteArray checked = "/proc/self/fd/" + QByteArray::number(file.fd);
    const QByteArray &opened = ::access(checked.constData(), R_OK) == 0 ? checked : name;
    // Every symbol resolved now: a library it needs that lacks one refuses the load here,
    // not at a later call.
    void *library = ::dlopen(opened.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char *error = ::dlerror();
        QByteArray reason = error ? QByteArray(error) : QByteArray();
        // The loader names the file it was given first; the message names it already.
        for (const QByteArray &given : {checked, name})
            if (reason.startsWith(given + ": "))
                reason.remove(0, given.size() + 2);
        return {State::Unloadable, nullptr, QString::fromLocal8Bit(reason)};
    }
    void *found = ::dlsym(library, entry);
    if (!found) {
        ::dlclose(library);
        return {State::NoEntry, nullptr, {}};
    }
    // Never unloaded: pictures it decoded may live until the end. Its descriptor stays open as
    // long: the loader knows a library by the name it was given, and would take a later file
    // opened under the same number for this one.
    file.kept = true;
    return {State::Loaded, found, {}};
}

} // namespace vv
