/*
 * Answers the viewer's requests one at a time: a message is parsed, its descriptors are handed to
 * giveFile, the ordinary path-based decoding runs, and the pixels go back in a sealed memory file
 * beside the encoded reply. A decode that fails is answered with its text and the loop goes on; a
 * request that cannot be parsed ends the process. The given file is state of the whole process, so
 * it is set before each decode and taken back before the reply.
 */
#include "platform/confine/DecoderServe.h"

#include "base/Error.h"
#include "base/WorkControl.h"
#include "platform/confine/Confinement.h"
#include "platform/confine/DecodeProtocol.h"
#include "platform/confine/GivenFile.h"
#include "platform/confine/PictureDecodes.h"
#include "platform/confine/SocketMessages.h"

#include <QColorSpace>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace vv {

namespace {

constexpr int kMostDescriptors = 8;

// The picture's rows in a sealed memory file: nobody can change or resize it once sent.
int sealedCopy(const QImage &image)
{
    // Rows count with their padding, as the viewer maps stride times height: rows of 12 bytes and
    // a height of 2 make 24.
    const qint64 bytes = qint64(image.bytesPerLine()) * image.height();
    // Without MFD_ALLOW_SEALING the kernel would refuse the seals added below.
    const int fd = ::memfd_create("vavevizez-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    // Stays MAP_FAILED when ftruncate fails, so both failures leave through one exit.
    void *mapped = MAP_FAILED;
    if (::ftruncate(fd, off_t(bytes)) == 0)
        mapped = ::mmap(nullptr, std::size_t(bytes), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_POPULATE, fd, 0);
    if (mapped == MAP_FAILED) {
        ::close(fd);
        return -1;
    }
    std::memcpy(mapped, image.constBits(), std::size_t(bytes));
    ::munmap(mapped, std::size_t(bytes));
    // The kernel refuses F_SEAL_WRITE while a writable shared mapping exists, so the munmap has to
    // come first. The viewer rejects a picture that lacks the shrink, grow or write seal.
    if (::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Pixels as the reply may carry them: whole bytes a pixel, no colour table.
QImage sendable(QImage image)
{
    switch (image.format()) {
    case QImage::Format_Indexed8:
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_RGB16:
    case QImage::Format_ARGB8565_Premultiplied:
    case QImage::Format_RGB666:
    case QImage::Format_ARGB6666_Premultiplied:
    case QImage::Format_RGB555:
    case QImage::Format_ARGB8555_Premultiplied:
    case QImage::Format_RGB444:
    case QImage::Format_ARGB4444_Premultiplied:
    case QImage::Format_BGR30:
    case QImage::Format_A2BGR30_Premultiplied:
    case QImage::Format_RGB30:
    case QImage::Format_A2RGB30_Premultiplied:
        // An Indexed8 picture with a transparent table entry counts as having alpha; RGB16 does
        // not and becomes RGB32. The 30-bit formats drop from 10 to 8 bits a colour channel.
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                : QImage::Format_RGB32);
        break;
    default:
        break;
    }
    return image;
}

// Tries a wall from inside; a wall that holds ends the process before this returns.
void probe(DecodeProbe which)
{
    switch (which) {
    case DecodeProbe::OpenFile:
        tryOpeningFile();
        break;
    case DecodeProbe::OpenSocket:
        tryOpeningSocket();
        break;
    case DecodeProbe::Exec:
        tryStartingProgram();
        break;
    case DecodeProbe::Crash:
    case DecodeProbe::None:
        std::abort();
    }
}

Bitmap decode(const DecodeAsk &ask, const std::function<QSize(QSizeF, qreal, QSize)> &leastFor)
{
    switch (ask.kind) {
    case DecodeKind::Screen:
        // No WorkControl is passed: the viewer stops an unwanted decode by ending this process.
        return decodeForScreenHere(
            ask.path, ask.label, [&](QSize full) { return leastFor(ask.panel, ask.ratio, full); });
    case DecodeKind::Thumbnail:
        return Bitmap::thumbnailFromFile(ask.path, ask.box);
    case DecodeKind::Whole:
    case DecodeKind::Probe:
        break;
    }
    return ask.label.isEmpty() ? Bitmap::fromFile(ask.path) : Bitmap::fromFile(ask.path, ask.label);
}

} // namespace

void serveDecodes(int socket, const std::function<QSize(QSizeF, qreal, QSize)> &leastFor,
                  bool probes)
{
    ReceivedMessage request;
    while (receiveMessage(socket, request, kMostMessageBytes, kMostDescriptors) > 0) {
        const std::optional<DecodeAsk> ask = parseRequest(request.bytes);
        // Leaving the loop ends the process; the viewer takes the closed socket as a fault and
        // starts another.
        if (!ask || (ask->kind == DecodeKind::Probe && !probes)) {
            for (const int fd : request.descriptors)
                ::close(fd);
            break;
        }
        if (ask->kind == DecodeKind::Probe) {
            probe(ask->probe);
            DecodeAnswer held;
            held.text = QString::fromUtf8("壁を越えられました");
            sendMessage(socket, encodeReply(held), {});
            continue;
        }
        if (probes && ask->path.contains(QLatin1String(kCrashMarker)))
            std::abort();
        // giveFile takes the descriptors over and takeFileBack closes them, so the loop must not.
        // With none sent, looks at the path fail with the viewer's errno, say EACCES, or with
        // ENOENT if that was 0.
        giveFile(QFile::encodeName(ask->path), request.descriptors,
                 request.descriptors.empty() ? (ask->openError ? ask->openError : ENOENT) : 0);
        DecodeAnswer answer;
        int memoryFile = -1;
        try {
            const Bitmap decoded = decode(*ask, leastFor);
            const QImage image = sendable(decoded.image());
            answer.full = decoded.fullSize();
            answer.srgb = image.colorSpace().isValid();
            answer.outcome = DecodeOutcome::Picture;
            answer.size = image.size();
            answer.format = image.format();
            answer.stride = image.bytesPerLine();
            // A null picture and a failed copy are both answered as a lack of memory.
            memoryFile = image.isNull() ? -1 : sealedCopy(image);
            if (memoryFile < 0)
                throw std::bad_alloc();
        } catch (const Error &error) {
            answer = DecodeAnswer();
            answer.text = error.message();
        } catch (const std::bad_alloc &) {
            // Starts afresh: when sealedCopy fails, the outcome already says Picture, yet no
            // memory file goes with the reply.
            answer = DecodeAnswer();
            answer.text = pictureDecodeError(pictureLabel(ask->path, ask->label),
                                             QString::fromUtf8("メモリが足りません"));
        }
        takeFileBack();
        sendMessage(socket, encodeReply(answer),
                    memoryFile >= 0 ? std::vector<int>{memoryFile} : std::vector<int>{});
        // The message gave the viewer a descriptor of its own; keeping this one would hold the
        // pixels' memory here.
        if (memoryFile >= 0)
            ::close(memoryFile);
    }
    // The viewer has gone: nothing is left to write or free.
    ::_exit(0);
}

} // namespace vv
