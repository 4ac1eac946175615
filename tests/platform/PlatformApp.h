#pragma once

#include <QCoreApplication>

namespace mimora::test {

// The one application object of the platform tests, made by whichever test needs it first.
inline QCoreApplication& platformApp() {
    static int argc = 1;
    static char name[] = "platform_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

} // namespace mimora::test
