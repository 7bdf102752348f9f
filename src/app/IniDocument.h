#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace vv {

// A settings file in the INI format, kept line by line so that a write changes only the values
// it writes. Section and key names compare with A-Z folded, blanks around them trimmed; a value
// is the rest of its line after the first "=". Text is read as it was written, blanks at either
// end included (a folder may be named "end "); numbers are read with blanks around them. Every
// other line (other sections and keys, comments, blank lines) stays as it was.
class IniDocument {
public:
    // The document of UTF-8 text, or of UTF-16 text after its BOM (little-endian, as Windows
    // editors save it, or big-endian); a UTF-8 BOM and CR LF line ends are accepted.
    [[nodiscard]] static IniDocument fromText(const QByteArray &text);
    // The document of the file at path; a missing file or anything but a regular file gives an
    // empty document. So does a file that cannot be read (no read permission for anyone counts:
    // it was set on purpose), and that document is never written (see writeFile).
    [[nodiscard]] static IniDocument readFile(const QString &path);

    // The text of the document, in the encoding, line end and BOM of the text it was read from.
    [[nodiscard]] QByteArray toText() const;
    // Replaces the file at path as a whole: the text goes to a temporary file in the same folder,
    // which is then renamed over the old file, so a failure leaves the old file whole. A file
    // that its user may not write is left alone, and so is everything when the document does not
    // hold all its file held (a file that could not be read, a UTF-16 text that would not come
    // back byte for byte). Throws vv::Error naming the file and the cause.
    void writeFile(const QString &path) const;

    // The value of key in section, exactly as written, or nothing when either is missing.
    [[nodiscard]] std::optional<QString> value(QStringView section, QStringView key) const;
    [[nodiscard]] QString readString(QStringView section, QStringView key,
                                     const QString &fallback) const;
    // Signed decimal, or hexadecimal after "0x"/"0X"; anything else gives fallback.
    [[nodiscard]] int readInteger(QStringView section, QStringView key, int fallback) const;
    // An integer: any value but 0 is true; anything unreadable gives fallback.
    [[nodiscard]] bool readBool(QStringView section, QStringView key, bool fallback) const;

    // Replaces the value in place, or appends the key at the end of its section, or the section
    // at the end of the document. A value that would span lines is written empty, so no value
    // can ever add lines, sections or keys of its own.
    void writeString(const QString &section, const QString &key, const QString &text);
    void writeInteger(const QString &section, const QString &key, int number);
    void writeBool(const QString &section, const QString &key, bool flag);

private:
    struct Range {
        qsizetype header = -1; // line index of the section's header
        qsizetype end = 0;     // one past its last line
    };
    [[nodiscard]] std::optional<Range> findSection(QStringView section) const;
    [[nodiscard]] qsizetype findKey(const Range &range, QStringView key) const;

    enum class Encoding { Utf8, Utf16Le, Utf16Be };

    QList<QByteArray> lines; // UTF-8 as stored, so lines this class does not write keep every byte
    bool crlf = false;
    bool bom = false; // a UTF-8 text's; a UTF-16 text always has its own
    Encoding encoding = Encoding::Utf8;
    // Why writing the document would lose what its file holds; empty when it would not.
    QString keptBecause;
};

// The integer a settings value holds, or nothing: signed decimal, or hexadecimal after "0x".
[[nodiscard]] std::optional<int> parseIniInteger(QStringView text);

} // namespace vv
