#include "platform/ImageFormatsPlugin.h"

#include "platform/HeifHandler.h"
#include "platform/JxlHandler.h"

namespace vv {

namespace {

bool isHeifName(const QByteArray &format)
{
    return format == "heif" || format == "heic" || format == "avif";
}

} // namespace

QImageIOPlugin::Capabilities ImageFormatsPlugin::capabilities(QIODevice *device,
                                                              const QByteArray &format) const
{
    // Reading only; a named format is taken at its word, as Qt's own plugins do, and the
    // handler then refuses content that is not what the name says.
    if (isHeifName(format) || format == "jxl")
        return CanRead;
    if (!format.isEmpty() || !device || !device->isOpen() || !device->isReadable())
        return {};
    if (!HeifHandler::formatOf(device).isEmpty() || JxlHandler::canRead(device))
        return CanRead;
    return {};
}

QImageIOHandler *ImageFormatsPlugin::create(QIODevice *device, const QByteArray &format) const
{
    QImageIOHandler *handler = nullptr;
    QByteArray name = format;
    if (isHeifName(format) || (format != "jxl" && !HeifHandler::formatOf(device).isEmpty())) {
        handler = new HeifHandler;
        if (!isHeifName(name))
            name = HeifHandler::formatOf(device);
    } else {
        handler = new JxlHandler;
        name = QByteArrayLiteral("jxl");
    }
    handler->setDevice(device);
    handler->setFormat(name);
    return handler;
}

} // namespace vv
