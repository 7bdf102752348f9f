/*
 * Turns requests and replies into single messages and back, and refuses those that do not hold
 * together. A message is a fixed head, copied as it lies in memory, followed by UTF-8 text whose
 * length the head gives. The parsing side first checks size, magic and version, then that the text
 * lengths fill the message exactly, and only then reads text and fields. Parsing a request gives
 * nothing on failure, while checking a reply also names the rule that was broken.
 */
#include "platform/confine/DecodeProtocol.h"

#include <QStringDecoder>

#include <cmath>
#include <cstring>
#include <limits>

namespace vv {

namespace {

constexpr std::uint32_t kRequestMagic = 0x51445656; // "VVDQ"
constexpr std::uint32_t kReplyMagic = 0x52445656;   // "VVDR"
constexpr std::uint32_t kVersion = 1;

// The bytes of this struct are the message format, padding included: where doubles align to 8
// bytes, its 60 bytes of fields take 64, and the text starts after those. Changing a field here or
// in ReplyHead calls for a new kVersion, or a head of the old layout could pass as valid. Enums
// travel as plain integers so that unknown values can be read and refused.
struct RequestHead {
    std::uint32_t magic;
    std::uint32_t version;
    std::uint32_t kind;
    std::uint32_t probe;
    double panelWidth;
    double panelHeight;
    double ratio;
    std::int32_t boxWidth;
    std::int32_t boxHeight;
    std::int32_t openError;
    std::uint32_t pathBytes;
    std::uint32_t labelBytes;
};

struct ReplyHead {
    std::uint32_t magic;
    std::uint32_t version;
    std::uint32_t outcome;
    std::int32_t width;
    std::int32_t height;
    std::uint32_t format;
    std::int64_t stride;
    std::int32_t fullWidth;
    std::int32_t fullHeight;
    std::uint32_t turned;
    std::uint32_t colours;
    std::uint32_t textBytes;
};

template <typename Head> std::optional<Head> headOf(QByteArrayView bytes)
{
    if (bytes.size() < qsizetype(sizeof(Head)) || bytes.size() > kMostMessageBytes)
        return std::nullopt;
    // Copied out rather than cast in place, because the message bytes need not be aligned for
    // Head.
    Head head;
    std::memcpy(&head, bytes.data(), sizeof head);
    return head;
}

// Strict UTF-8: a text that does not decode whole is no text of ours.
std::optional<QString> utf8Of(QByteArrayView bytes)
{
    // Stateless makes a sequence cut off at the end an error instead of a state kept for a next
    // call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion to QString is what runs the decoder, so hasError means something only after
    // this line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The formats a reply may carry: whole bytes a pixel and no colour table, so the rows are all
// the pixels are.
int bytesPerPixelOf(std::uint32_t format)
{
    switch (QImage::Format(format)) {
    case QImage::Format_Grayscale8:
    case QImage::Format_Alpha8:
        return 1;
    case QImage::Format_Grayscale16:
        return 2;
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
        return 3;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        return 4;
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
        return 8;
    default:
        // Zero stands for a format that is not allowed; checkReply must test for it before it
        // works out the row length.
        return 0;
    }
}

bool isEdge(std::int32_t edge)
{
    return edge > 0 && edge <= kMostReplyEdge;
}

CheckedReply refused(const char *why)
{
    return {std::nullopt, QByteArray(why)};
}

} // namespace

// Texts are measured after conversion, since the head counts UTF-8 bytes and not characters.
// Nothing is cut to fit: parseRequest refuses a message longer than kMostMessageBytes.
QByteArray encodeRequest(const DecodeAsk &ask)
{
    const QByteArray path = ask.path.toUtf8();
    const QByteArray label = ask.label.toUtf8();
    RequestHead head{};
    head.magic = kRequestMagic;
    head.version = kVersion;
    head.kind = std::uint32_t(ask.kind);
    head.probe = std::uint32_t(ask.probe);
    head.panelWidth = ask.panel.width();
    head.panelHeight = ask.panel.height();
    head.ratio = ask.ratio;
    head.boxWidth = ask.box.width();
    head.boxHeight = ask.box.height();
    head.openError = ask.openError;
    head.pathBytes = std::uint32_t(path.size());
    head.labelBytes = std::uint32_t(label.size());
    QByteArray bytes(reinterpret_cast<const char *>(&head), sizeof head);
    bytes += path;
    bytes += label;
    return bytes;
}

std::optional<DecodeAsk> parseRequest(QByteArrayView bytes)
{
    const std::optional<RequestHead> head = headOf<RequestHead>(bytes);
    if (!head || head->magic != kRequestMagic || head->version != kVersion)
        return std::nullopt;
    const qsizetype rest = bytes.size() - qsizetype(sizeof(RequestHead));
    // The sum is taken in 64 bits, as two 32-bit lengths could wrap to a small number: 0xFFFFFFFF
    // + 11 would give 10. Equality rules out both missing and trailing bytes, and keeps the two
    // text views below inside the message.
    if (qint64(head->pathBytes) + head->labelBytes != rest)
        return std::nullopt;
    DecodeAsk ask;
    // DecodeKind has a fixed underlying type, so an unknown number may be cast and ends in
    // default. Only the fields that the kind uses are checked; the rest are copied as sent, so a
    // reader of the request must go by ask.kind.
    switch (DecodeKind(head->kind)) {
    case DecodeKind::Screen:
        // The finite checks are needed beside the ranges: every comparison with NaN is false, so
        // NaN would pass them all. A panel side of zero is accepted, a ratio of zero is not.
        if (!std::isfinite(head->panelWidth) || !std::isfinite(head->panelHeight) ||
            !std::isfinite(head->ratio) || head->panelWidth < 0 || head->panelHeight < 0 ||
            head->panelWidth > kMostReplyEdge || head->panelHeight > kMostReplyEdge ||
            head->ratio <= 0 || head->ratio > 16)
            return std::nullopt;
        break;
    case DecodeKind::Thumbnail:
        if (!isEdge(head->boxWidth) || !isEdge(head->boxHeight))
            return std::nullopt;
        break;
    case DecodeKind::Whole:
        break;
    case DecodeKind::Probe:
        // None is refused here, and a new probe must lie between these two values or this test
        // must change with it.
        if (head->probe < std::uint32_t(DecodeProbe::OpenFile) ||
            head->probe > std::uint32_t(DecodeProbe::Crash))
            return std::nullopt;
        break;
    default:
        return std::nullopt;
    }
    ask.kind = DecodeKind(head->kind);
    ask.probe = DecodeProbe(head->probe);
    ask.panel = QSizeF(head->panelWidth, head->panelHeight);
    ask.ratio = head->ratio;
    ask.box = QSize(head->boxWidth, head->boxHeight);
    ask.openError = head->openError;
    const char *text = bytes.data() + sizeof(RequestHead);
    const std::optional<QString> path = utf8Of(QByteArrayView(text, head->pathBytes));
    const std::optional<QString> label =
        utf8Of(QByteArrayView(text + head->pathBytes, head->labelBytes));
    // A probe names no file to decode, so it alone may come without a path. An empty label is
    // allowed for every kind.
    if (!path || !label || (ask.kind != DecodeKind::Probe && path->isEmpty()))
        return std::nullopt;
    ask.path = *path;
    ask.label = *label;
    return ask;
}

QByteArray encodeReply(const DecodeAnswer &answer)
{
    const QByteArray text = answer.text.toUtf8().left(kMostMessageBytes - sizeof(ReplyHead));
    ReplyHead head{};
    head.magic = kReplyMagic;
    head.version = kVersion;
    head.outcome = std::uint32_t(answer.outcome);
    head.width = answer.size.width();
    head.height = answer.size.height();
    head.format = std::uint32_t(answer.format);
    head.stride = answer.stride;
    head.fullWidth = answer.full.width();
    head.fullHeight = answer.full.height();
    head.turned = answer.turned ? 1 : 0;
    head.colours = answer.srgb ? 1 : 0;
    head.textBytes = std::uint32_t(text.size());
    QByteArray bytes(reinterpret_cast<const char *>(&head), sizeof head);
    bytes += text;
    return bytes;
}

CheckedReply checkReply(QByteArrayView bytes, qint64 memoryFileBytes, qint64 allocationBound)
{
    const std::optional<ReplyHead> head = headOf<ReplyHead>(bytes);
    if (!head)
        return refused("not a reply: too short or too long");
    if (head->magic != kReplyMagic || head->version != kVersion)
        return refused("not a reply of this build");
    // Besides refusing cut or padded messages, this keeps the sliced call below within its bounds.
    if (qint64(head->textBytes) != bytes.size() - qint64(sizeof(ReplyHead)))
        return refused("text length does not match the message");
    const std::optional<QString> text =
        utf8Of(bytes.sliced(sizeof(ReplyHead), qsizetype(head->textBytes)));
    if (!text)
        return refused("text is not UTF-8");
    DecodeAnswer answer;
    answer.text = *text;
    // A failure returns before the picture fields are looked at, and the answer keeps its defaults
    // for them, so whatever the head says about size or format goes no further.
    if (head->outcome == std::uint32_t(DecodeOutcome::Failed)) {
        if (answer.text.isEmpty())
            return refused("a failure without its message");
        answer.outcome = DecodeOutcome::Failed;
        return {answer, {}};
    }
    if (head->outcome != std::uint32_t(DecodeOutcome::Picture))
        return refused("unknown outcome");
    if (!isEdge(head->width) || !isEdge(head->height))
        return refused("picture size out of range");
    if (!isEdge(head->fullWidth) || !isEdge(head->fullHeight))
        return refused("full size out of range");
    // The sender must have turned the pixels already; encodeReply writes 0 when the answer's
    // turned is false, and such a reply is refused here.
    if (head->turned != 1)
        return refused("orientation not applied");
    if (head->colours > 1)
        return refused("unknown colour space");
    const int pixelBytes = bytesPerPixelOf(head->format);
    if (pixelBytes == 0)
        return refused("format not allowed");
    // Every product below stays far inside 64 bits: edges are at most 2^17, pixels 8 bytes.
    const qint64 rowBytes = qint64(head->width) * pixelBytes;
    // A row may be padded, but by no more than 64 bytes and only to a multiple of 4. For 101
    // pixels of 3 bytes a row has 303 bytes: strides from 304 to 364 in steps of 4 pass, 303 and
    // 368 do not.
    if (head->stride < rowBytes || head->stride % 4 != 0 || head->stride > rowBytes + 64)
        return refused("stride does not match width and format");
    // The last row counts with its padding, so 200 rows at a stride of 304 need 60800 bytes.
    const qint64 pictureBytes = head->stride * head->height;
    if (pictureBytes > allocationBound)
        return refused("picture past the allocation bound");
    // A larger file is accepted; in a smaller one the last rows would have no bytes behind them.
    if (memoryFileBytes < pictureBytes)
        return refused("memory file smaller than the picture");
    // This can only matter where qsizetype has 32 bits.
    if (pictureBytes > std::numeric_limits<qsizetype>::max())
        return refused("picture past the address space");
    answer.outcome = DecodeOutcome::Picture;
    answer.size = QSize(head->width, head->height);
    answer.format = QImage::Format(head->format);
    answer.stride = head->stride;
    answer.full = QSize(head->fullWidth, head->fullHeight);
    answer.turned = true;
    answer.srgb = head->colours == 1;
    return {answer, {}};
}

} // namespace vv
