// The entry point of the vavevizez-formats module (see FormatModule.h).
#include "platform/picture/formats/AvifHandler.h"
#include "platform/picture/formats/FormatModule.h"
#include "platform/picture/formats/HeifHandler.h"
#include "platform/picture/formats/JxlHandler.h"
#include "platform/picture/formats/RawHandler.h"

namespace {

QByteArray formatOf(QIODevice *device)
{
    // This check answers with the format's name, so it is passed on as it is; the two after it say
    // just yes or no.
    if (QByteArray heif = vv::HeifHandler::formatOf(device); !heif.isEmpty())
        return heif;
    if (vv::JxlHandler::canRead(device))
        return QByteArrayLiteral("jxl");
    return vv::RawHandler::canRead(device) ? QByteArrayLiteral("raw") : QByteArray();
}

QImageIOHandler *create(const QByteArray &format)
{
    if (format == "jxl")
        return new vv::JxlHandler;
    if (format == "raw")
        return new vv::RawHandler;
    if (format == "avif")
        return new vv::AvifHandler;
    // Any name not matched above ends here, "heif" among them, so the result is not null for an
    // unknown name.
    return new vv::HeifHandler;
}

constexpr vv::FormatModuleApi kApi{formatOf, create};

} // namespace

// Named as kFormatModuleEntry says.
extern "C" Q_DECL_EXPORT const vv::FormatModuleApi *vavevizezFormatModule1()
{
    // kApi is a constant of static storage, so the pointer stays good while the module is loaded.
    return &kApi;
}
