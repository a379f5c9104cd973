// Times the writing commands on the offscreen window over a loaded playlist: export_bench FILE.
// Export Visible (row file), Export M3U, Save Session, Load Session of that session, the ready
// package and the session the window writes when it closes, each with the memory it adds (its peak minus the
// resident size before it). Every second row is marked working first, so that the ready package writes
// something.
#include "bench_support.h"
#include "window/application.h"
#include "window/main_window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

using namespace queldrax;

namespace {

void measure(const char* name, const std::function<void()>& command) {
    settle();
    const double before = resident_mb();
    reset_peak_resident();
    const CpuSeconds cpu_before = cpu_seconds();
    QElapsedTimer timer;
    timer.start();
    command();
    settle();
    const double elapsed = seconds(timer);
    const CpuSeconds cpu = cpu_seconds();
    std::printf("%-16s %7.3f s (user %6.3f s, system %6.3f s)   adds %7.1f MB (resident %7.1f MB before)\n",
                name, elapsed, cpu.user - cpu_before.user, cpu.system - cpu_before.system,
                peak_resident_mb() - before, before);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    isolate_bench_environment();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QString::fromLatin1(SETTINGS_ORGANIZATION));
    QCoreApplication::setApplicationName(QString::fromLatin1(SETTINGS_APPLICATION));
    if (argc != 2) {
        std::fprintf(stderr, "usage: export_bench FILE\n");
        return 2;
    }
    QTemporaryDir out;
    MainWindow window;
    auto owned = std::make_unique<BenchDialogs>();
    BenchDialogs* dialogs = owned.get();
    window.set_dialogs(std::move(owned));
    window.show();
    settle();

    const double empty = resident_mb();
    measure("load", [&] { window.load_path(QString::fromLocal8Bit(argv[1])); });
    std::printf("rows %zu, the load added %.1f MB\n", window.model->channels().size(), resident_mb() - empty);
    // Generated playlists carry no statuses: every second row counts as working, so that the ready
    // package has rows to write.
    queldrax::ChannelList every_other;
    for (std::size_t i = 0; i < window.model->channels().size(); i += 2)
        every_other.push_back(window.model->channels()[i]);
    window.model->set_status(every_other, queldrax::Status::Working);

    dialogs->save_path = QDir(out.path()).filePath(QStringLiteral("visible.json"));
    measure("export visible", [&] { window.export_visible(); });
    dialogs->save_path = QDir(out.path()).filePath(QStringLiteral("visible.m3u8"));
    measure("export m3u", [&] { window.export_visible_m3u(); });
    dialogs->save_path = QDir(out.path()).filePath(QStringLiteral("session.json"));
    measure("save session", [&] { window.save_session(); });
    dialogs->path = dialogs->save_path;
    measure("load session", [&] { window.load_session(); });
    dialogs->save_path = QDir(out.path()).filePath(QStringLiteral("ready"));
    measure("ready package", [&] { window.export_ready_package(); });
    // What closing the window writes before it goes (into the benchmark's own data folder).
    measure("close: recovery", [&] { window.write_recovery_session(); });
    // The window is not closed: its close handler would write settings.
    return 0;
}
