// Every test program runs its tests inside one QApplication, as the program does,
// on Qt's offscreen platform unless told otherwise: tests need no display, and
// test discovery runs the programs without the tests' environment.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
