#pragma once

#include "window/dialogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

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
    int choice(const QString&, const QString&, const QStringList&) override { return 0; }
    QString open_file(const QString&, const QString&, const QString&) override { return path; }
    QStringList open_files(const QString&, const QString&, const QString&) override {
        return path.isEmpty() ? QStringList() : QStringList{path};
    }
    QString save_file(const QString&, const QString&, const QString&) override { return save_path; }
    QString existing_directory(const QString&, const QString&) override { return path; }
    std::optional<QString> text_input(const QString&, const QString&, const QString&) override { return {}; }
    std::optional<std::vector<int>> review_guide_ids(const std::vector<GuideReviewLine>&) override {
        return {};
    }
    std::optional<FindReplaceChoice> find_replace(const FindReplaceRequest&) override { return find_answer; }
    std::optional<NumberChoice> number_channels(const NumberRequest&) override { return number_answer; }
    std::optional<Recipe> edit_recipe(const RecipeEditRequest&) override { return {}; }
    std::optional<ProviderLogin> provider_login(const ProviderLoginRequest&) override { return {}; }
    std::optional<CategoryChoice> choose_categories(const ProviderCatalogue&) override { return {}; }
    QString path;
    std::optional<FindReplaceChoice> find_answer;
    std::optional<NumberChoice> number_answer;
    QString save_path; // the answer of save dialogs; empty cancels them

private:
    static void report(const QString& title, const QString& text) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
    }
};

// Before the application object: the offscreen platform unless told otherwise, no player, and
// settings, data and cache folders of the program's own, so that a benchmark never reads or
// writes the user's.
inline void isolate_bench_environment() {
    static QTemporaryDir home;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        qputenv(name, home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QUELDRAX_QT_NO_MEDIA", "1");
    // The media framework's plugin list is built once and kept, as on a user's machine: built
    // anew in every run, its scan takes a core away from what is measured.
    if (qEnvironmentVariableIsEmpty("GST_REGISTRY"))
        qputenv("GST_REGISTRY",
                QDir::temp().filePath(QStringLiteral("queldrax-bench-gstreamer-registry.bin")).toUtf8());
}

// Resident and peak resident memory in MB, from /proc; the peak can be reset (Linux).
inline double proc_status_mb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}
inline double resident_mb() {
    return proc_status_mb("VmRSS:");
}
inline double peak_resident_mb() {
    return proc_status_mb("VmHWM:");
}
inline void reset_peak_resident() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

inline double seconds(const QElapsedTimer& timer) {
    return timer.nsecsElapsed() / 1e9;
}

// Processor time of every thread so far: user (the work) and system (mostly the kernel clearing
// fresh pages). Steadier than the wall clock on a busy virtual machine.
struct CpuSeconds {
    double user = 0;
    double system = 0;
};
inline CpuSeconds cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto in_seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return {in_seconds(usage.ru_utime), in_seconds(usage.ru_stime)};
}

// Lets the window finish what a command queued: repaints, layout, queued signals.
inline void settle() {
    QApplication::processEvents();
}

} // namespace queldrax
