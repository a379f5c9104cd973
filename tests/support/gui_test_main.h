#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

// A GUI test's main: the settings store and the data folder live in temporary folders, so tests
// never read or write the user's settings or kept workset, and the window runs on the offscreen platform
// unless told otherwise.
#define QUELDRAX_GUI_TEST_MAIN(TestClass)                                                                    \
    int main(int argc, char** argv) {                                                                        \
        QTemporaryDir config_home;                                                                           \
        qputenv("XDG_CONFIG_HOME", config_home.path().toUtf8());                                             \
        QTemporaryDir data_home;                                                                             \
        qputenv("XDG_DATA_HOME", data_home.path().toUtf8());                                                 \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                                  \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                                         \
        QApplication app(argc, argv);                                                                        \
        QCoreApplication::setOrganizationName(QStringLiteral("QUELDRAX"));                                   \
        QCoreApplication::setApplicationName(QStringLiteral("ReVidaz"));                                     \
        TestClass test;                                                                                      \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
