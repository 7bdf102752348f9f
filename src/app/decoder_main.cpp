// The decoder process: decodes the pictures the viewer asks for, behind walls of its own, and
// hands them back through its socket (descriptor 3).
#include "platform/confine/Confinement.h"
#include "platform/confine/DecoderServe.h"
#include "platform/confine/ProcessorCount.h"
#include "platform/picture/Bitmap.h"
#include "platform/picture/formats/FormatModule.h"
#include "viewer/FitGeometry.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>
#include <QLocale>

#include <cstdio>
#include <fstream>
#include <memory>
#include <unistd.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

constexpr int kSocket = 3;
// What the libraries need beside the pictures: their code and data, thread stacks, the file
// mapped while a JPEG is walked over.
constexpr qint64 kLibraryAddressSpace = 1536LL * 1024 * 1024;

// Everything the decoders load on first use is loaded now, while files can still be opened:
// every image plugin, the formats module and the codecs it starts, the colour spaces.
void loadEverythingLazy()
{
    // The readers' complaints about the empty pictures they are shown here say nothing.
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    vv::ensureImageDecodingSetUp();
    const QImage pixel(1, 1, QImage::Format_RGB32);
    for (const QByteArray &format : QImageReader::supportedImageFormats()) {
        QBuffer empty;
        empty.open(QIODevice::ReadOnly);
        QImageReader reader(&empty, format);
        (void)reader.canRead();
    }
    if (const vv::FormatModuleApi *module = vv::formatModule()) {
        for (const char *format : {"heif", "avif", "jxl"}) {
            const std::unique_ptr<QImageIOHandler> handler(module->create(format));
            if (!handler)
                continue;
            QBuffer empty;
            empty.open(QIODevice::ReadOnly);
            handler->setDevice(&empty);
            QImage image;
            (void)handler->canRead();
            (void)handler->read(&image);
        }
    }
    (void)QColorSpace(QColorSpace::SRgb).transformationToColorSpace(QColorSpace::DisplayP3);
    (void)pixel.convertedToColorSpace(QColorSpace::SRgb);
    (void)QLocale::system().name();
    qInstallMessageHandler(previous);
}

// The address space in use now, before the first picture.
qint64 addressSpaceNow()
{
    std::ifstream statm("/proc/self/statm");
    qint64 pages = 0;
    statm >> pages;
    return pages * 4096;
}

} // namespace

int main()
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
    vv::countProcessors();
#ifdef __GLIBC__
    // One heap for every thread: the C library counts the processors (from a file under /sys)
    // before it gives a thread a heap of its own, and reads the kernel's overcommit setting
    // (from /proc) when such a heap shrinks, and the walls forbid both. The decoders' large
    // blocks are mapped on their own anyway.
    mallopt(M_ARENA_MAX, 1);
#endif
    loadEverythingLazy();
    const qint64 bound = addressSpaceNow() + vv::imageAllocationLimitBytes() + kLibraryAddressSpace;
    if (!vv::confineDecoder(kSocket, bound)) {
        std::fputs("vavevizez-decoder: the system-call filter could not be put up\n", stderr);
        return 1;
    }
#ifdef VV_DECODER_PROBES
    constexpr bool probes = true;
#else
    constexpr bool probes = false;
#endif
    vv::serveDecodes(
        kSocket,
        [](QSizeF panel, qreal ratio, QSize full) {
            return vv::DisplayTarget{panel, ratio}.leastDecoded(full);
        },
        probes);
}
