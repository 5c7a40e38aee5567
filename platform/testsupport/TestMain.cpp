// GoogleTest main for every suite: a Qt application object on the main thread (so the main
// dispatch queue works) and a temporary HOME/XDG tree per test.

#include <gtest/gtest.h>

#include <cstdlib>

#ifdef LUMBRA_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

namespace platform::test {
void installTempHomeListener();
}

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    TestApplication::setApplicationName("LumbraTests");
    platform::test::installTempHomeListener();
    return RUN_ALL_TESTS();
}
