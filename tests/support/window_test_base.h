#pragma once

#include "fake_dialogs.h"
#include "test_records.h"
#include "window/main_window.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <memory>

namespace queldrax::testing {

// What every test of the window shares: a new window with scripted dialogs, a folder for the
// files a test writes, a workset put in place, and what the window told the user. The settings
// store and the data folder are temporary for the whole test program (gui_test_main.h).
class WindowTestBase : public QObject {
protected:
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;
    FakeDialogs* dialogs = nullptr;

    // A new window (the old one goes first) showing `records`; the player is off unless `media`.
    void open_window(const ChannelList& records = {}, bool media = false) {
        close_window_keeping_recent();
        if (media)
            qunsetenv("QUELDRAX_QT_NO_MEDIA");
        else
            qputenv("QUELDRAX_QT_NO_MEDIA", "1");
        window = std::make_unique<MainWindow>();
        dialogs = install_fake_dialogs(*window);
        if (!records.empty())
            use_records(records);
    }
    void close_window() {
        close_window_keeping_recent();
        // Each test starts with no Recent list of an earlier one.
        QFile::remove(recent_list_path());
    }
    void close_window_keeping_recent() {
        window.reset();
        dialogs = nullptr;
    }

    // Replaces the workset and shows it, as a load leaves the grid.
    void use_records(const ChannelList& records) {
        window->model->set_channels(records);
        window->refresh_view_state();
    }
    // The same with the rows of a JSON array.
    void use_records(const char* json) { use_records(records_from(json)); }

    // Writes a file below the test's folder (making its folders) and gives its path.
    QString write(const QString& relative, const QByteArray& bytes) const {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write fixture");
        return path;
    }

    QString log_text() const { return window->task_log->toPlainText(); }
    QStringList log_lines() const { return log_text().split(QLatin1Char('\n')); }
    QStringList box_titles() const {
        QStringList titles;
        for (const FakeDialogs::Box& box : dialogs->boxes)
            titles << box.title;
        return titles;
    }
};

} // namespace queldrax::testing
