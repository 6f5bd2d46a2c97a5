#pragma once

// Limits of the tests' waits. A wait ends as soon as its condition holds; the
// limit only says when to give up. ABONIX_TIME_SCALE multiplies every limit
// where the code runs several times slower (the sanitizer builds).
//
// Include after <QtTest>: QTRY_VERIFY and QTRY_COMPARE then wait their usual
// five seconds times the scale.

#include <QtGlobal>
#include <QtTest>

#include <algorithm>

namespace testsupport {

inline int waitLimit(int milliseconds)
{
    static const int scale = std::max(1, qEnvironmentVariableIntValue("ABONIX_TIME_SCALE"));
    return milliseconds * scale;
}

} // namespace testsupport

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, testsupport::waitLimit(5000))
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, testsupport::waitLimit(5000))
