#include "catalogue/ImageMasks.h"

namespace vv {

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

bool wildcardMatch(QStringView mask, QStringView name)
{
    // Greedy matching with one backtrack point: the last "*" seen and the name position it
    // was tried at. Linear in practice, never exponential.
    qsizetype m = 0, n = 0, starM = -1, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == u'*') {
            starM = m++;
            starN = n;
        } else if (m < mask.size() && foldAZ(mask[m].unicode()) == foldAZ(name[n].unicode())) {
            ++m;
            ++n;
        } else if (starM >= 0) {
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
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

std::function<bool(QStringView)> maskFilter(QStringList masks)
{
    return [masks = std::move(masks)](QStringView name) { return matchesAnyMask(masks, name); };
}

} // namespace vv
