/*
 * Turns the raw bytes of an entry name into text, decides whether that name may be extracted, and
 * maps it to a path below the scratch folder. Decoding tries strict encodings first and ends with
 * one that cannot fail, so a name always comes out. The checks and the path builder work on the
 * decoded text and share one idea of a separator, so a part that is checked is the part that is
 * later created. scratchPathOf itself refuses nothing: a ".." passes through it, so the refusal
 * has to come first.
 */
#include "platform/archive/EntryName.h"

#include <algorithm>

#include <QStringDecoder>

#include <optional>

#if !defined(Q_OS_WIN) && __has_include(<iconv.h>)
#include <iconv.h>
#define VV_HAVE_ICONV 1
#endif
#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace vv {

namespace {

bool isSeparator(QChar c)
{
    return c == u'/' || c == u'\\';
}

std::optional<QString> decodeStrictUtf8(const QByteArray &raw)
{
    // Stateless: a sequence cut off at the end counts as an error instead of being held back.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    // ConvertInitialBom keeps a leading EF BB BF as U+FEFF instead of dropping it from the name.
    QString text = decoder.decode(raw);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool isCp932LeadByte(uchar b)
{
    // The gap 0xA0 to 0xDF is left out because half-width katakana there are single bytes.
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// True when the last character is a lead byte with no trail byte: the converters drop such a
// half character silently instead of reporting it.
bool endsInsideCp932Character(const QByteArray &raw)
{
    qsizetype i = 0;
    // The walk has to start at the front, since a trail byte may have a lead byte's value: 83 83
    // is one whole character, while 41 83 ends in half of one.
    while (i < raw.size()) {
        if (isCp932LeadByte(uchar(raw[i]))) {
            if (i + 1 >= raw.size())
                return true;
            i += 2;
        } else {
            ++i;
        }
    }
    return false;
}

#ifdef VV_HAVE_ICONV
std::optional<QString> decodeCp932WithIconv(const QByteArray &raw)
{
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == iconv_t(-1))
        return std::nullopt;
    QByteArray in = raw;
    // One input byte gives at most three UTF-8 bytes (a half-width katakana does), so the output
    // always fits and a failure means bad input.
    QByteArray out(raw.size() * 3 + 4, Qt::Uninitialized);
    char *inPtr = in.data();
    size_t inLeft = size_t(in.size());
    char *outPtr = out.data();
    size_t outLeft = size_t(out.size());
    const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (rc == size_t(-1) || inLeft != 0)
        return std::nullopt;
    // outLeft counts the unused bytes: a 5-byte name gets a 19-byte buffer, and with 10 left over
    // 9 are kept.
    out.truncate(out.size() - qsizetype(outLeft));
    return QString::fromUtf8(out);
}
#endif

#ifdef Q_OS_WIN
std::optional<QString> decodeCp932WithWindows(const QByteArray &raw)
{
    // Without a buffer the call only measures the text in UTF-16 units. Invalid bytes make it
    // return 0, which sends the caller on to the next encoding.
    const int n = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, raw.constData(), int(raw.size()),
                                      nullptr, 0);
    if (n <= 0)
        return std::nullopt;
    QString text(n, Qt::Uninitialized);
    MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, raw.constData(), int(raw.size()),
                        reinterpret_cast<wchar_t *>(text.data()), n);
    return text;
}
#endif

// CP932 as Japanese Windows writes it. Qt's ICU backend knows it as "windows-31j" (ICU's
// ibm-943_P15A-2003: NEC and IBM extensions, 0x5C and 0x7E kept as ASCII).
std::optional<QString> decodeCp932(const QByteArray &raw)
{
    if (endsInsideCp932Character(raw))
        return std::nullopt;
    QStringDecoder decoder("windows-31j", QStringDecoder::Flag::Stateless);
    // A Qt build without this converter gives an invalid decoder; only then is the system's own
    // converter asked.
    if (decoder.isValid()) {
        QString text = decoder.decode(raw);
        if (decoder.hasError())
            return std::nullopt;
        return text;
    }
#if defined(VV_HAVE_ICONV)
    return decodeCp932WithIconv(raw);
#elif defined(Q_OS_WIN)
    return decodeCp932WithWindows(raw);
#else
    return std::nullopt;
#endif
}

// The upper half of code page 437 (the lower half is ASCII). Kept here so the last fallback
// never depends on which converters the Qt build has.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0, // F8
};

QString decodeCp437(const QByteArray &raw)
{
    QString text;
    text.reserve(raw.size());
    for (const char c : raw) {
        const uchar b = uchar(c);
        // Every byte value has a character, so this step cannot fail: 0x82 is entry 2 of the
        // table, U+00E9.
        text += QChar(b < 0x80 ? char16_t(b) : kCp437High[b - 0x80]);
    }
    return text;
}

} // namespace

QString decodeEntryName(const QByteArray &raw, bool utf8)
{
    if (utf8)
        return QString::fromUtf8(raw);
    // UTF-8 is tried before CP932 because its strict form rarely accepts other text, while CP932
    // accepts much UTF-8: C3 A9 is one accented letter here but would pass there as two half-width
    // katakana.
    if (std::optional<QString> text = decodeStrictUtf8(raw))
        return *text;
    if (std::optional<QString> text = decodeCp932(raw))
        return *text;
    return decodeCp437(raw);
}

bool isUnsafeEntryName(const QString &name)
{
    // An empty name points at nothing outside, and name[0] below needs at least one character.
    if (name.isEmpty())
        return false;
    if (isSeparator(name[0]))
        return true;
    const char16_t first = name[0].unicode();
    const bool letter = (first >= u'A' && first <= u'Z') || (first >= u'a' && first <= u'z');
    // No separator is needed after the colon: "C:x" is relative to the current folder of that
    // drive and leaves the scratch folder too.
    if (letter && name.size() >= 2 && name[1] == u':')
        return true;
    // Whole parts are compared, so "a/../b" is unsafe while "a..b" is an ordinary name.
    return entryNameParts(name).contains(QStringLiteral(".."));
}

bool isWindowsForbiddenPart(QStringView part)
{
    if (part.isEmpty() || part.endsWith(u'.') || part.endsWith(u' '))
        return true;
    for (const QChar c : part) {
        if (c.unicode() < 0x20 || QStringView(u"<>:\"|?*").contains(c))
            return true;
    }
    // The device names are reserved with any extension, and blanks before the dot are dropped.
    QStringView stem = part.left(part.indexOf(u'.') < 0 ? part.size() : part.indexOf(u'.'));
    // For "con .txt" the stem is "con ", which is trimmed here and then matches as "CON".
    while (stem.endsWith(u' '))
        stem.chop(1);
    const QString upper = stem.toString().toUpper();
    static const QStringList devices{QStringLiteral("CON"), QStringLiteral("PRN"),
                                     QStringLiteral("AUX"), QStringLiteral("NUL")};
    if (devices.contains(upper))
        return true;
    // Exactly four characters are needed, so "COM" and "COM10" are allowed while "com1.txt" is
    // not.
    if (upper.size() == 4 &&
        (upper.startsWith(QStringLiteral("COM")) || upper.startsWith(QStringLiteral("LPT")))) {
        const QChar digit = upper[3];
        return (digit >= u'0' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' ||
               digit == u'\u00B3';
    }
    return false;
}

bool hasWindowsForbiddenPart(const QString &name)
{
    const QStringList parts = entryNameParts(name);
    return std::any_of(parts.begin(), parts.end(),
                       [](const QString &part) { return isWindowsForbiddenPart(part); });
}

QStringList entryNameParts(const QString &name)
{
    QStringList parts;
    qsizetype start = 0;
    // The index runs one past the last character so that the final part is added as well. "a//b\c"
    // gives a, b and c; a name of separators alone gives an empty list.
    for (qsizetype i = 0; i <= name.size(); ++i) {
        if (i == name.size() || isSeparator(name[i])) {
            if (i > start)
                parts.append(name.mid(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

QString scratchPathOf(const QString &scratchFolder, const QString &name)
{
    QString path = scratchFolder;
    // Stopping at one character keeps a root folder "/" from being trimmed to nothing.
    while (path.size() > 1 && isSeparator(path.back()))
        path.chop(1);
    if (name.isEmpty())
        return path;
    if (!path.endsWith(u'/'))
        path += u'/';
    // A separator is added only when the path does not end in one, so runs collapse: "/s/" with
    // "a\b//c" gives "/s/a/b/c". One trailing separator of the name stays.
    for (const QChar c : name) {
        if (!isSeparator(c))
            path += c;
        else if (!path.endsWith(u'/'))
            path += u'/';
    }
    return path;
}

QString unsafeNameReason()
{
    return QStringLiteral("展開先フォルダの外を指す名前です");
}

// The Windows rules apply in that build alone, so "aux.txt" is refused there and extracted
// elsewhere.
QString entryNameRefusal(const QString &name)
{
    if (isUnsafeEntryName(name))
        return unsafeNameReason();
#ifdef Q_OS_WIN
    if (hasWindowsForbiddenPart(name))
        return QStringLiteral("Windows のファイル名には使えない名前です");
#endif
    return {};
}

} // namespace vv
