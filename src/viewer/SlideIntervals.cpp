/*
 * Looks up a slide interval's milliseconds or caption by index, both through one range check, so
 * the two agree for a bad index.
 */
#include "viewer/SlideIntervals.h"

#include <array>

namespace vv {

namespace {

struct Interval {
    int ms;
    const char16_t *caption;
};

// Position is the index; a missing row would still compile, leaving a last entry of 0 ms and null
// caption.
constexpr std::array<Interval, kSlideIntervalCount> kIntervals{{
    {1000, u"1秒"},
    {2000, u"2秒"},
    {3000, u"3秒"},
    {5000, u"5秒"},
    {10000, u"10秒"},
    {30000, u"30秒"},
    {60000, u"1分"},
    {120000, u"2分"},
    {180000, u"3分"},
    {300000, u"5分"},
}};

} // namespace

int validSlideTimeNo(int no)
{
    return no >= 0 && no < kSlideIntervalCount ? no : kDefaultSlideTimeNo;
}

int kankakuMs(int no)
{
    // Checked before the cast: -1 becomes 2, giving 3000.
    return kIntervals[size_t(validSlideTimeNo(no))].ms;
}

QString kankakuMei(int no)
{
    return QString::fromUtf16(kIntervals[size_t(validSlideTimeNo(no))].caption);
}

} // namespace vv
