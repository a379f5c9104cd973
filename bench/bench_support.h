#pragma once

#include "dialogs.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace queldrax {

// Answers every file and folder dialog with `path`; boxes are printed on standard error.
class BenchDialogs : public Dialogs {
public:
    explicit BenchDialogs(QString answer = {}) : path(std::move(answer)) {}
    void information(const QString& title, const QString& text) override { report(title, text); }
    void warning(const QString& title, const QString& text) override { report(title, text); }
    void critical(const QString& title, const QString& text) override { report(title, text); }
    QMessageBox::StandardButton question(const QString&, const QString&, QMessageBox::StandardButtons,
                                         QMessageBox::StandardButton answer) override {
        return answer;
    }
    QString open_file(const QString&, const QString&, const QString&) override { return path; }
    QString save_file(const QString&, const QString&, const QString&) override { return {}; }
    QString existing_directory(const QString&, const QString&) override { return path; }
    std::optional<QString> text_input(const QString&, const QString&, const QString&) override { return {}; }
    QString path;

private:
    static void report(const QString& title, const QString& text) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
    }
};

inline double seconds(const QElapsedTimer& timer) {
    return timer.nsecsElapsed() / 1e9;
}

// Lets the window finish what a command queued: repaints, layout, queued signals.
inline void settle() {
    QApplication::processEvents();
}

} // namespace queldrax
