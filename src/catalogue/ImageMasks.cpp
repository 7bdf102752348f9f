/*
 * Decides from text alone what a path or name stands for, without looking at the disk. The
 * extension table feeds both the wildcard mask string and the test of archive entry names. Path
 * questions rest on one search for the last separator, from which the segment, folder and
 * extension are cut. Mask and archive tests ignore the case of A to Z only, while the entry test
 * keeps case.
 */
#include "catalogue/ImageMasks.h"

namespace vv {

namespace {

// Folds ASCII letters only, independent of locale: "É" and "é" stay different.
char16_t foldAZ(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
}

bool isSeparator(QChar c)
{
#ifdef Q_OS_WIN
    // Elsewhere a backslash is an ordinary character of a file name, so it separates only on
    // Windows.
    return c == u'/' || c == u'\\';
#else
    return c == u'/';
#endif
}

} // namespace

const QStringList &gazoExtTable()
{
    static const QStringList table = {
        QStringLiteral(".jpg"),
        QStringLiteral(".jpeg"),
        QStringLiteral(".png"),
        QStringLiteral(".bmp"),
        QStringLiteral(".gif"),
        QStringLiteral(".webp"),
        QStringLiteral(".ico"),
        QStringLiteral(".tif"),
        QStringLiteral(".tiff"),
        QStringLiteral(".heic"),
        QStringLiteral(".heif"),
        QStringLiteral(".avif"),
        QStringLiteral(".avifs"),
        QStringLiteral(".jxl"),
        // Camera RAW files, shown by the preview the camera embeds.
        QStringLiteral(".dng"),
        QStringLiteral(".cr2"),
        QStringLiteral(".cr3"),
        QStringLiteral(".nef"),
        QStringLiteral(".nrw"),
        QStringLiteral(".arw"),
        QStringLiteral(".srf"),
        QStringLiteral(".sr2"),
        QStringLiteral(".orf"),
        QStringLiteral(".rw2"),
        QStringLiteral(".raf"),
        QStringLiteral(".pef"),
        QStringLiteral(".srw"),
        QStringLiteral(".rwl"),
        QStringLiteral(".3fr"),
        QStringLiteral(".erf"),
        QStringLiteral(".kdc"),
        QStringLiteral(".mrw"),
        QStringLiteral(".x3f"),
        QStringLiteral(".iiq"),
    };
    return table;
}

// Joins the table as "*.jpg;*.jpeg;..." with no ";" at the end, the form splitMasks takes apart.
QString buildGazoMask()
{
    QString mask;
    const QStringList &ext = gazoExtTable();
    for (qsizetype i = 0; i < ext.size(); ++i) {
        mask += u'*' + ext[i];
        if (i + 1 < ext.size())
            mask += u';';
    }
    return mask;
}

QStringList splitMasks(const QString &maskString)
{
    return maskString.split(u';', Qt::SkipEmptyParts);
}

// The whole name must match, and "*" is the only wildcard: a "?" stands for itself.
bool wildcardMatch(QStringView mask, QStringView name)
{
    // Greedy matching with one backtrack point: the last "*" seen and the name position it
    // was tried at. Linear in practice, never exponential.
    qsizetype m = 0, n = 0, starM = -1, starN = 0;
    while (n < name.size()) {
        // Tested before the literal comparison, so that a "*" in the mask stays a wildcard even
        // where the name holds a "*" too.
        if (m < mask.size() && mask[m] == u'*') {
            starM = m++;
            starN = n;
        } else if (m < mask.size() && foldAZ(mask[m].unicode()) == foldAZ(name[n].unicode())) {
            ++m;
            ++n;
        } else if (starM >= 0) {
            // Lets the last "*" swallow one more character and tries again. With "*.jpg" and
            // "a.jpg.jpg", the mask runs out at position 5, so the star grows until it covers
            // "a.jpg" and the rest matches.
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left over match nothing, so "a*" accepts "a".
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}

bool matchesAnyMask(const QStringList &masks, QStringView name)
{
    for (const QString &mask : masks)
        if (wildcardMatch(mask, name))
            return true;
    return false;
}

QString lowerAZ(QStringView text)
{
    QString out = text.toString();
    for (QChar &c : out)
        c = QChar(foldAZ(c.unicode()));
    return out;
}

bool equalsFoldAZ(QStringView a, QStringView b)
{
    // Equal sizes also keep the index below valid for both texts.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (foldAZ(a[i].unicode()) != foldAZ(b[i].unicode()))
            return false;
    return true;
}

qsizetype lastSeparator(QStringView path)
{
    for (qsizetype i = path.size() - 1; i >= 0; --i)
        if (isSeparator(path[i]))
            return i;
    // lastSegment relies on -1: adding 1 gives 0, so a bare name is returned whole.
    return -1;
}

QString lastSegment(QStringView path)
{
    return path.mid(lastSeparator(path) + 1).toString();
}

// "/a/b.png" gives "/a", "/b.png" gives "/", and a bare "b.png" gives an empty string.
QString folderPart(QStringView path)
{
    const qsizetype sep = lastSeparator(path);
    if (sep < 0)
        return {};
    // A root keeps its separator: "/" here, "C:\" on Windows.
    if (sep == 0 || (sep == 2 && path.size() > 1 && path[1] == u':'))
        return path.left(sep + 1).toString();
    return path.left(sep).toString();
}

QString extensionOf(QStringView path)
{
    // Cutting the segment first keeps a dot in a folder's name out: "a.b/c" has no extension. Only
    // the last part counts, so "x.tar.gz" gives ".gz".
    const QString segment = lastSegment(path);
    const qsizetype dot = segment.lastIndexOf(u'.');
    return dot < 0 ? QString() : segment.mid(dot);
}

bool isZipPath(QStringView path)
{
    // A comic book archive (".cbz") is a ZIP archive under another name.
    const QString ext = lowerAZ(extensionOf(path));
    return ext == QStringLiteral(".zip") || ext == QStringLiteral(".cbz");
}

bool isArchivePath(QStringView path)
{
    static const QStringList streamExtensions{QStringLiteral(".rar"), QStringLiteral(".cbr"),
                                              QStringLiteral(".7z"),  QStringLiteral(".cb7"),
                                              QStringLiteral(".tar"), QStringLiteral(".cbt")};
    if (isZipPath(path) || streamExtensions.contains(lowerAZ(extensionOf(path))))
        return true;
    // A tar in one of the compressions the stream reader undoes, by its two-part or short name,
    // and in those it names as not read (lzip, lzop, compress, lrzip), so that they are said so.
    static const QStringList compressedTarEndings{
        QStringLiteral(".tar.gz"),  QStringLiteral(".tgz"),      QStringLiteral(".tar.bz2"),
        QStringLiteral(".tbz2"),    QStringLiteral(".tbz"),      QStringLiteral(".tar.xz"),
        QStringLiteral(".txz"),     QStringLiteral(".tar.lzma"), QStringLiteral(".tar.zst"),
        QStringLiteral(".tzst"),    QStringLiteral(".tar.lz4"),  QStringLiteral(".tar.lz"),
        QStringLiteral(".tar.lzo"), QStringLiteral(".tar.z"),    QStringLiteral(".tar.lrz")};
    const QString name = lowerAZ(lastSegment(path));
    // The name must be longer than the ending, so a file called just ".tgz" does not count.
    for (const QString &ending : compressedTarEndings)
        if (name.size() > ending.size() && name.endsWith(ending))
            return true;
    return false;
}

bool looksLikeFile(QStringView path)
{
    // A guess by the dot: "old.d" passes as a file and "README" does not.
    return lastSegment(path).contains(u'.');
}

bool argumentNamesFile(QStringView argument)
{
    // A closing separator means a folder, whatever dots come before it.
    if (argument.isEmpty() || lastSeparator(argument) == argument.size() - 1)
        return false;
    return looksLikeFile(argument);
}

QString entryExtension(QStringView entryName)
{
    qsizetype start = 0;
    for (qsizetype i = entryName.size() - 1; i >= 0; --i) {
        // Both slashes separate here on every system, unlike in isSeparator.
        if (entryName[i] == u'/' || entryName[i] == u'\\') {
            start = i + 1;
            break;
        }
    }
    const qsizetype dot = entryName.lastIndexOf(u'.');
    // A dot before start belongs to a folder: in "a.b/c" the dot is at 1 and start is 4. Without
    // any dot, -1 is below start as well.
    return dot < start ? QString() : entryName.mid(dot).toString();
}

bool isListedEntryName(QStringView entryName)
{
    const QString ext = entryExtension(entryName);
    // No folding happens on the way, so "a.JPG" is not listed.
    return !ext.isEmpty() && gazoExtTable().contains(ext);
}

QString afterLastSeparatorOrColon(QStringView path)
{
    // The colon also ends a drive prefix: "C:a.png" gives "a.png".
    for (qsizetype i = path.size() - 1; i >= 0; --i)
        if (path[i] == u'/' || path[i] == u'\\' || path[i] == u':')
            return path.mid(i + 1).toString();
    return path.toString();
}

} // namespace vv
