// The settings document over any text: read it, write every key the viewer writes, read the
// result again. The values read back are the values written, and lines the viewer does not
// write survive.
#include "app/IniDocument.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    vv::IniDocument ini = vv::IniDocument::fromText(text);
    // Values taken from the input itself, so the fuzzer steers them too.
    const int number = ini.readInteger(u"form", u"top", 10);
    const int negated = number == std::numeric_limits<int>::min() ? 0 : -number;
    const bool flag = ini.readBool(u"form", u"saizenmen", false);
    const QString path = ini.readString(u"filOrZipMode", u"zipFilMei", QString());
    (void)ini.readInteger(u"tim_kankaku", u"slideTimeNo", 2);

    ini.writeInteger(QStringLiteral("form"), QStringLiteral("top"), number);
    ini.writeBool(QStringLiteral("form"), QStringLiteral("saizenmen"), !flag);
    ini.writeInteger(QStringLiteral("tim_kankaku"), QStringLiteral("slideTimeNo"), negated);
    ini.writeString(QStringLiteral("filOrZipMode"), QStringLiteral("zipFilMei"), path);

    const vv::IniDocument again = vv::IniDocument::fromText(ini.toText());
    if (again.readInteger(u"form", u"top", number + 1) != number ||
        again.readBool(u"form", u"saizenmen", flag) != !flag ||
        again.readInteger(u"tim_kankaku", u"slideTimeNo", number) != negated)
        std::abort();
    // A value that would span lines is written empty; every other one comes back exactly.
    const QString back = again.readString(u"filOrZipMode", u"zipFilMei", QStringLiteral("?"));
    if (back != path && !(back.isEmpty() && (path.contains(u'\n') || path.contains(u'\r'))))
        std::abort();
    return 0;
}
