/*
 * Holds a settings file as a list of raw lines, so an edit changes one line and leaves comments,
 * unknown keys and line order alone. Reading turns bytes into lines and remembers BOM, encoding
 * and line ending; writing puts them back in the same form. Lines are kept as UTF-8 even when the
 * file is UTF-16. The lookups find a section's range first, then a key inside it, and both the
 * typed readers and the writers go through them. Edits stay in memory until writeFile, which
 * throws if reading left a reason in keptBecause.
 */
#include "app/IniDocument.h"

#include "base/Error.h"
#include "base/MessageName.h"
#include "catalogue/ImageMasks.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace vv {

namespace {

const QByteArray kBom("\xEF\xBB\xBF");
const QByteArray kBomUtf16Le("\xFF\xFE");
const QByteArray kBomUtf16Be("\xFE\xFF");

QString decoded(QByteArrayView bytes)
{
    return QString::fromUtf8(bytes).trimmed();
}

// The name of a section header line ("[name]"), or nothing for any other line.
std::optional<QString> headerName(const QByteArray &line)
{
    const QByteArray text = line.trimmed();
    if (!text.startsWith('['))
        return std::nullopt;
    // A header with no closing bracket still counts: "[abc" names abc. Text after the bracket is
    // ignored, so "[a] x" names a.
    const qsizetype close = text.indexOf(']');
    return decoded(text.mid(1, close < 0 ? -1 : close - 1));
}

// The key of a "key=value" line; comments and lines without "=" have none.
std::optional<QString> keyName(const QByteArray &line)
{
    const QByteArray text = line.trimmed();
    const qsizetype eq = text.indexOf('=');
    if (eq < 0 || text.startsWith(';') || text.startsWith('#'))
        return std::nullopt;
    return decoded(text.first(eq));
}

QStringConverter::Encoding converterOf(bool littleEndian)
{
    return littleEndian ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
}

// UTF-16 text without its BOM as UTF-8; exact says whether that comes back byte for byte, which
// a lone surrogate or an odd byte at the end (each read as U+FFFD) does not. A second BOM stays
// a character of the text.
QByteArray utf8OfUtf16(QByteArrayView text, bool littleEndian, bool &exact)
{
    QStringDecoder decode(converterOf(littleEndian), QStringConverter::Flag::Stateless |
                                                         QStringConverter::Flag::ConvertInitialBom);
    const QByteArray utf8 = QString(decode(text)).toUtf8();
    QStringEncoder encode(converterOf(littleEndian));
    // The comparison goes through the UTF-8 form because that is what the lines hold and what
    // toText encodes again.
    exact = !decode.hasError() && QByteArray(encode(QString::fromUtf8(utf8))) == text;
    return utf8;
}

QString cannotWrite(const QString &path, const QString &cause)
{
    return QStringLiteral("設定ファイル「%1」を保存できませんでした。\r\n%2")
        .arg(messageName(path), cause);
}

} // namespace

// Accepts decimal or 0x hexadecimal with blanks around it, and gives nothing for trailing text or
// overflow. A leading zero does not mean octal: "010" is 10. A bare "0x" is too short for the
// hexadecimal branch and fails as decimal.
std::optional<int> parseIniInteger(QStringView text)
{
    const QStringView t = text.trimmed();
    bool ok = false;
    if (t.size() > 2 && t[0] == u'0' && (t[1] == u'x' || t[1] == u'X')) {
        const QStringView digits = t.mid(2);
        // A sign after the prefix, as in "0x-1", is refused here whatever toUInt would make of it.
        // The size check above guarantees at least one character to look at.
        if (digits.front() == u'+' || digits.front() == u'-')
            return std::nullopt;
        // Eight hexadecimal digits at most, read as the 32 bits of a signed integer.
        const quint32 bits = digits.toUInt(&ok, 16);
        // The top bit becomes the sign: "0xFFFFFFFF" gives -1 and "0x1F" gives 31.
        return ok ? std::optional<int>(int(bits)) : std::nullopt;
    }
    const int number = t.toInt(&ok, 10);
    return ok ? std::optional<int>(number) : std::nullopt;
}

IniDocument IniDocument::fromText(const QByteArray &text)
{
    IniDocument doc;
    QByteArrayView rest(text);
    // Declared outside the branch because rest becomes a view into it, and the loop below reads
    // that view to the end.
    QByteArray utf8;
    if (rest.startsWith(kBom)) {
        doc.bom = true;
        rest = rest.sliced(kBom.size());
    } else if (rest.startsWith(kBomUtf16Le) || rest.startsWith(kBomUtf16Be)) {
        const bool little = rest.startsWith(kBomUtf16Le);
        doc.encoding = little ? Encoding::Utf16Le : Encoding::Utf16Be;
        bool exact = false;
        utf8 = utf8OfUtf16(rest.sliced(2), little, exact);
        if (!exact)
            doc.keptBecause = QStringLiteral("元の文字コードのまま書き戻せない文字があります。");
        rest = utf8;
    }
    const qsizetype firstEnd = rest.indexOf('\n');
    // The first line's ending decides for the whole document, so a file with mixed endings is
    // written back with one kind. Without a line break, or with one as the very first byte, the
    // ending is LF.
    doc.crlf = firstEnd > 0 && rest[firstEnd - 1] == '\r';
    while (!rest.isEmpty()) {
        // A last line without a line break is kept, and a final line break adds no empty line:
        // "a\nb" and "a\nb\n" both give two lines.
        const qsizetype end = rest.indexOf('\n');
        QByteArrayView line = end < 0 ? rest : rest.first(end);
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        // The bytes are stored undecoded, so in a UTF-8 file an untouched line with invalid
        // sequences is written back as it was.
        doc.lines.append(line.toByteArray());
    }
    return doc;
}

IniDocument IniDocument::readFile(const QString &path)
{
    // Only a regular file is read: a FIFO named like the settings file would block forever.
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    // Returned with a reason set when the file exists but cannot be read, so a later writeFile
    // does not replace settings nobody has seen. A missing file gives a plain empty document
    // instead, which may be written.
    IniDocument unread;
    const QString forbidden = QStringLiteral("読み込みが禁止されています。");
    const auto anyRead = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // Tested apart from open, which can succeed for a privileged user even when no read permission
    // is set.
    if (!(info.permissions() & anyRead)) {
        unread.keptBecause = forbidden;
        return unread;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        unread.keptBecause = file.error() == QFileDevice::PermissionsError
                                 ? forbidden
                                 : QStringLiteral("読み込めませんでした。");
        return unread;
    }
    const QByteArray text = file.readAll();
    // readAll returns what it got before a failure, so without this check a partial text would
    // pass for the whole file.
    if (file.error() != QFileDevice::NoError) {
        unread.keptBecause = QStringLiteral("読み込めませんでした。");
        return unread;
    }
    return fromText(text);
}

QByteArray IniDocument::toText() const
{
    const QByteArray end = crlf ? QByteArray("\r\n") : QByteArray("\n");
    QByteArray text = bom ? kBom : QByteArray();
    for (const QByteArray &line : lines)
        text += line + end;
    if (encoding == Encoding::Utf8)
        return text;
    const bool little = encoding == Encoding::Utf16Le;
    QStringEncoder encode(converterOf(little));
    return (little ? kBomUtf16Le : kBomUtf16Be) + QByteArray(encode(QString::fromUtf8(text)));
}

void IniDocument::writeFile(const QString &path) const
{
    if (!keptBecause.isEmpty())
        throw Error(cannotWrite(path, keptBecause));
    const QFileInfo target(path);
    if (target.exists() && !target.isFile())
        throw Error(cannotWrite(path, QStringLiteral("通常のファイルではありません。")));
    // A file with no write permission at all was made read-only on purpose: even a user who
    // could replace it leaves it alone.
    const auto anyWrite =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (target.exists() && (!target.isWritable() || !(target.permissions() & anyWrite)))
        throw Error(cannotWrite(path, QStringLiteral("書き込みが禁止されています。")));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(cannotWrite(path, file.errorString()));
    // The data is flushed and checked before the rename: commit alone reports success on a full
    // disk and puts an empty file in the old one's place.
    const QByteArray text = toText();
    if (file.write(text) != text.size() || !file.flush()) {
        // Taken before cancelWriting so that the message carries the error of the write or flush
        // itself.
        const QString cause = file.errorString();
        file.cancelWriting();
        throw Error(cannotWrite(path, cause));
    }
    if (!file.commit())
        throw Error(cannotWrite(path, file.errorString()));
}

// The first section of that name wins; later duplicates are never looked at. The range runs from
// the header up to, but not including, the next header or the end of the list: in "[a]", "x=1",
// "", "[b]" section a is 0 to 3.
std::optional<IniDocument::Range> IniDocument::findSection(QStringView section) const
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const std::optional<QString> name = headerName(lines[i]);
        if (!name || !equalsFoldAZ(*name, section.trimmed()))
            continue;
        Range range{i, i + 1};
        while (range.end < lines.size() && !headerName(lines[range.end]))
            ++range.end;
        return range;
    }
    return std::nullopt;
}

// Returns the first match or -1. Reading and writing share it, so with a repeated key both act on
// the same line.
qsizetype IniDocument::findKey(const Range &range, QStringView key) const
{
    for (qsizetype i = range.header + 1; i < range.end; ++i) {
        const std::optional<QString> name = keyName(lines[i]);
        if (name && equalsFoldAZ(*name, key.trimmed()))
            return i;
    }
    return -1;
}

std::optional<QString> IniDocument::value(QStringView section, QStringView key) const
{
    const std::optional<Range> range = findSection(section);
    if (!range)
        return std::nullopt;
    const qsizetype at = findKey(*range, key);
    if (at < 0)
        return std::nullopt;
    const QByteArray &line = lines[at];
    // Splits at the first "=", which findKey guarantees is there, and leaves blanks alone: "k=
    // b=c" gives " b=c".
    return QString::fromUtf8(QByteArrayView(line).sliced(line.indexOf('=') + 1));
}

// The fallback stands in only for a missing section or key; "key=" gives an empty string.
QString IniDocument::readString(QStringView section, QStringView key, const QString &fallback) const
{
    return value(section, key).value_or(fallback);
}

int IniDocument::readInteger(QStringView section, QStringView key, int fallback) const
{
    const std::optional<QString> text = value(section, key);
    return text ? parseIniInteger(*text).value_or(fallback) : fallback;
}

bool IniDocument::readBool(QStringView section, QStringView key, bool fallback) const
{
    const std::optional<QString> text = value(section, key);
    if (!text)
        return fallback;
    const std::optional<int> number = parseIniInteger(*text);
    // Numbers other than 0 count as true, so "2" and "-1" do too. Text that is no integer, such as
    // "true", gives the fallback.
    return number ? *number != 0 : fallback;
}

void IniDocument::writeString(const QString &section, const QString &key, const QString &text)
{
    // A line break inside a value would be read back as further lines, perhaps as keys or headers,
    // so such a text is stored as an empty value.
    const bool oneLine = !text.contains(u'\n') && !text.contains(u'\r');
    const QByteArray line = key.toUtf8() + '=' + (oneLine ? text.toUtf8() : QByteArray());
    const std::optional<Range> range = findSection(section);
    if (!range) {
        lines.append('[' + section.toUtf8() + ']');
        lines.append(line);
        return;
    }
    const qsizetype at = findKey(*range, key);
    if (at >= 0) {
        // The whole line is replaced, so the key takes the caller's spelling and any blanks around
        // it are dropped.
        lines[at] = line;
        return;
    }
    // After the section's last non-blank line, so blank lines that part sections stay between
    // them.
    qsizetype insertAt = range->end;
    // With "[a]", "x=1", "", "[b]" the index goes from 3 back to 2, just after "x=1". It stops
    // right below the header when the section holds only blank lines.
    while (insertAt > range->header + 1 && lines[insertAt - 1].trimmed().isEmpty())
        --insertAt;
    lines.insert(insertAt, line);
}

void IniDocument::writeInteger(const QString &section, const QString &key, int number)
{
    writeString(section, key, QString::number(number));
}

void IniDocument::writeBool(const QString &section, const QString &key, bool flag)
{
    writeString(section, key, flag ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace vv
