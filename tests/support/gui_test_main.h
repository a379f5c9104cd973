#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

// A GUI test's main: the settings store lives in a temporary folder, so tests never read or
// write the user's settings, and the window runs on the offscreen platform unless told otherwise.
#define QUELDRAX_GUI_TEST_MAIN(TestClass)                                                                    \
    int main(int argc, char** argv) {                                                                        \
        QTemporaryDir config_home;                                                                           \
        qputenv("XDG_CONFIG_HOME", config_home.path().toUtf8());                                             \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                                  \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                                         \
        QApplication app(argc, argv);                                                                        \
        TestClass test;                                                                                      \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
