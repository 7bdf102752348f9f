#pragma once

// The tests wait for a state, never for a time: QTRY_VERIFY and its kin poll until the state is
// reached. Their bound is only how long a test waits before it fails, so it is far beyond what a
// single loaded core running a sanitizer build needs, instead of Qt's five seconds.
#include <QTest>

namespace vvtest {
constexpr int kStateWaitMs = 30000;
} // namespace vvtest

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, vvtest::kStateWaitMs)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression)                                                      \
    QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, vvtest::kStateWaitMs)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, vvtest::kStateWaitMs)
