#pragma once

// main() of a QtTest program on the real windows: the program's own
// application object, titled as the program is, so that failures reach its
// default error box (answered by the fixture's message recorder).

#include "platform/core/Application.h"

#include <QTest>

#define ABONIX_APP_TEST_MAIN(TestObject)                        \
    int main(int argc, char **argv)                             \
    {                                                           \
        platform::Application app(argc, argv);                  \
        app.setTitle(QStringLiteral("Звонбук"));                \
        app.setAttribute(Qt::AA_Use96Dpi, true);                \
        TestObject tc;                                          \
        QTEST_SET_MAIN_SOURCE_PATH                              \
        return QTest::qExec(&tc, argc, argv);                   \
    }
