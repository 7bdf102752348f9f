#include "platform/picture/formats/ImageFormatsPlugin.h"

#include "platform/picture/formats/FormatModule.h"
#include "platform/picture/formats/RawHeads.h"

#include <QFile>
#include <QIODevice>

namespace vv {

namespace {

bool isHeifName(const QByteArray &format)
{
    return format == "heif" || format == "heic" || format == "avif";
}

bool isModuleName(const QByteArray &format)
{
    return isHeifName(format) || format == "jxl" || format == "raw";
}

// True when the head can begin a file the module may read: an ISO media file (its first box
// is ftyp, where HEIF names its brands), a JPEG XL codestream or container, or a camera RAW
// file. Anything else is turned away without loading the module.
bool mayBeOurs(const QByteArray &head)
{
    static const QByteArray jxlContainer("\x00\x00\x00\x0cJXL \x0d\x0a\x87\x0a", 12);
    return head.startsWith("\xff\x0a") || head.startsWith(jxlContainer) ||
           (head.size() >= 12 && head.mid(4, 4) == "ftyp") || mayBeCameraRaw(head);
}

} // namespace

QString missingDecoderFor(const QByteArray &head)
{
    return mayBeOurs(head) ? formatModuleProblem() : QString();
}

bool isCameraRaw(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !mayBeCameraRaw(file.peek(kRawHeadBytes)))
        return false;
    if (const qint64 size = file.size(); size > 0) {
        uchar *mapped = file.map(0, size);
        const bool mayBe = !mapped || tiffMayBeCameraRaw(QByteArrayView(mapped, size));
        if (mapped)
            file.unmap(mapped);
        if (!mayBe)
            return false;
    }
    const FormatModuleApi *module = formatModule();
    return module && module->formatOf(&file) == "raw";
}

QImageIOPlugin::Capabilities ImageFormatsPlugin::capabilities(QIODevice *device,
                                                              const QByteArray &format) const
{
    // Reading only; a named format is taken at its word, as Qt's own plugins do, and the
    // handler then refuses content that is not what the name says.
    if (isModuleName(format))
        return formatModule() ? CanRead : Capabilities();
    if (!format.isEmpty() || !device || !device->isOpen() || !device->isReadable() ||
        !mayBeOurs(device->peek(12)))
        return {};
    const FormatModuleApi *module = formatModule();
    return module && !module->formatOf(device).isEmpty() ? CanRead : Capabilities();
}

QImageIOHandler *ImageFormatsPlugin::create(QIODevice *device, const QByteArray &format) const
{
    const FormatModuleApi *module = formatModule();
    if (!module)
        return nullptr;
    QByteArray name = format;
    if (!isModuleName(name)) {
        name = module->formatOf(device);
        if (name.isEmpty())
            name = QByteArrayLiteral("jxl");
    }
    QImageIOHandler *handler = module->create(name);
    handler->setDevice(device);
    handler->setFormat(name);
    return handler;
}

} // namespace vv
