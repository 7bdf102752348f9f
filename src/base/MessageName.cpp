#include "base/MessageName.h"

namespace vv {

namespace {

// True when a cut before position at would split a character: the second half of a surrogate
// pair, or a combining mark that belongs to the letter before it.
bool insideCharacter(const QString &text, qsizetype at)
{
    if (at <= 0 || at >= text.size())
        return false;
    const QChar c = text.at(at);
    if (c.isLowSurrogate() || text.at(at - 1).unicode() == 0x200D) // a joiner binds both sides
        return true;
    if (c.isHighSurrogate() && at + 1 < text.size())
        return QChar::isMark(QChar::surrogateToUcs4(c, text.at(at + 1)));
    return c.isMark() || c.unicode() == 0x200D;
}

} // namespace

QString messageName(const QString &text, qsizetype length)
{
    if (text.size() <= length || length < 3)
        return text;
    const QString ellipsis = QStringLiteral("…");
    const qsizetype kept = length - ellipsis.size();
    qsizetype head = kept * 2 / 5;
    qsizetype tail = text.size() - (kept - head); // where the kept end starts
    while (head > 0 && insideCharacter(text, head))
        --head;
    while (tail < text.size() && insideCharacter(text, tail))
        ++tail;
    return text.left(head) + ellipsis + text.mid(tail);
}

} // namespace vv
