/*
 * Turns a colour description, given as libheif's nclx structure or as bare code points, into a
 * QColorSpace: colourSpaceOfCicp fills an nclx of its own from the code points and hands it to
 * colourSpaceOfNclx, so both ways end in one conversion.
 */
#include "platform/picture/formats/CicpColour.h"

#include <QPointF>

#include <libheif/heif.h>

#include <memory>

namespace vv {

namespace {

struct NclxFree {
    void operator()(heif_color_profile_nclx *nclx) const { heif_nclx_color_profile_free(nclx); }
};

} // namespace

QColorSpace colourSpaceOfNclx(const heif_color_profile_nclx &nclx)
{
    const bool srgbPrimaries = nclx.color_primaries == heif_color_primaries_ITU_R_BT_709_5 ||
                               nclx.color_primaries == heif_color_primaries_unspecified;
    QColorSpace::TransferFunction transfer = QColorSpace::TransferFunction::SRgb;
    // Counts for the Gamma curve alone; the other two curves leave it at 0.
    float gamma = 0.0F;
    switch (nclx.transfer_characteristics) {
    case heif_transfer_characteristic_linear:
        transfer = QColorSpace::TransferFunction::Linear;
        break;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_M:
        transfer = QColorSpace::TransferFunction::Gamma;
        gamma = 2.2F;
        break;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G:
        transfer = QColorSpace::TransferFunction::Gamma;
        gamma = 2.8F;
        break;
    default:
        break;
    }
    if (srgbPrimaries)
        return transfer == QColorSpace::TransferFunction::SRgb
                   ? QColorSpace(QColorSpace::SRgb)
                   : QColorSpace(QColorSpace::Primaries::SRgb, transfer, gamma);
    // The white point and primaries come from the structure's own coordinates, so a set Qt has no
    // name for works too. They must be filled in beforehand, as libheif's setter for the primaries
    // does.
    return QColorSpace(QPointF(nclx.color_primary_white_x, nclx.color_primary_white_y),
                       QPointF(nclx.color_primary_red_x, nclx.color_primary_red_y),
                       QPointF(nclx.color_primary_green_x, nclx.color_primary_green_y),
                       QPointF(nclx.color_primary_blue_x, nclx.color_primary_blue_y), transfer,
                       gamma);
}

QColorSpace colourSpaceOfCicp(quint16 primaries, quint16 transfer)
{
    // libheif's table of primaries, so that both readers see a code point alike; a code point
    // it does not know leaves the picture taken as sRGB, as libheif's reading of it does.
    const std::unique_ptr<heif_color_profile_nclx, NclxFree> nclx(heif_nclx_color_profile_alloc());
    // The null test has to come first, since the setters after it use the pointer. The default
    // QColorSpace returned here is an invalid one.
    if (!nclx ||
        heif_nclx_color_profile_set_color_primaries(nclx.get(), primaries).code != heif_error_Ok ||
        heif_nclx_color_profile_set_transfer_characteristics(nclx.get(), transfer).code !=
            heif_error_Ok)
        return {};
    return colourSpaceOfNclx(*nclx);
}

} // namespace vv
