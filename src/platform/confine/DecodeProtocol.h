#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <optional>

namespace vv {

// What the viewer and its decoder process say to each other over their socket pair. One
// request, one reply; the file to decode travels beside the request as descriptors, the picture
// beside the reply as a sealed memory file. Both sides are the same build, so the fields are in
// the machine's own byte order; a message of another build is refused by its version.

// What a request asks for.
enum class DecodeKind : std::uint32_t {
    Screen = 1,    // for a screen: the least decoded size from the display target, see DecodeAsk
    Thumbnail = 2, // fitted into a box without enlarging
    Whole = 3,     // the picture at its own size
    Probe = 9,     // a wall of the confined process tried from inside (test builds only)
};

// The walls a test build's process can be asked to try from inside: each must end the process.
enum class DecodeProbe : std::uint32_t {
    None = 0,
    OpenFile = 1,   // open /etc/passwd
    OpenSocket = 2, // make a network socket
    Exec = 3,       // start /bin/true
    Crash = 4,      // abort
};

// A request as the viewer means it; encodeRequest and parseRequest turn it into bytes and back.
struct DecodeAsk {
    DecodeKind kind = DecodeKind::Whole;
    DecodeProbe probe = DecodeProbe::None;
    QSizeF panel;      // Screen: the display target's panel, in logical units
    double ratio = 1;  // Screen: its device pixel ratio
    QSize box;         // Thumbnail: the box to fit into
    QString path;      // the file as the viewer knows it (the descriptors are opened from it)
    QString label;     // how messages name the picture; empty: by its path
    int openError = 0; // no descriptor sent: the errno the viewer's open of path gave
};

[[nodiscard]] QByteArray encodeRequest(const DecodeAsk &ask);
// The request in bytes, or nothing when they are not one of this build's requests.
[[nodiscard]] std::optional<DecodeAsk> parseRequest(QByteArrayView bytes);

// What came of a request.
enum class DecodeOutcome : std::uint32_t {
    Picture = 1, // the picture is in the memory file sent beside the reply
    Failed = 2,  // the text says why, naming the picture
};

// A reply as the process means it.
struct DecodeAnswer {
    DecodeOutcome outcome = DecodeOutcome::Failed;
    QSize size; // the picture sent
    QImage::Format format = QImage::Format_Invalid;
    qint64 stride = 0;  // bytes from one row to the next
    QSize full;         // the picture's own size, as shown
    bool turned = true; // the file's orientation has been applied to the pixels sent
    bool srgb =
        false;    // the pixels are tagged sRGB (the file's colours brought to it), not untagged
    QString text; // Failed: the message for the user
};

[[nodiscard]] QByteArray encodeReply(const DecodeAnswer &answer);

// The reply as the viewer may take it: every field checked, before any pixel is touched,
// against the memory file's size as the viewer's own fstat gave it and against the decode
// allocation bound. A reply that breaks any rule is refused with the rule it broke (for the
// developer's eyes; the user sees the picture's usual error).
struct CheckedReply {
    std::optional<DecodeAnswer> answer;
    QByteArray refusal; // why not, when answer is empty
};
[[nodiscard]] CheckedReply checkReply(QByteArrayView bytes, qint64 memoryFileBytes,
                                      qint64 allocationBound);

// Bytes a message may have at most; a longer one is refused unread.
inline constexpr qsizetype kMostMessageBytes = 64 * 1024;
// The widest and tallest picture a reply may carry, as QImage allows.
inline constexpr int kMostReplyEdge = 1 << 17;

} // namespace vv
