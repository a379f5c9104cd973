// The program's own start and end with one step added: once the playlist named on the command
// line is open, it verifies the visible rows and closes the window while the probe waits. A test
// runs it as a separate process and watches it end. With QUELDRAX_DRIVER_CLOSE_ONLY set it closes
// at once instead, and says whether the window was gone before the workset was written; with
// QUELDRAX_DRIVER_GUIDE set to a file it reads that guide instead of verifying, and closes while
// the guide is read.
#include "window/application.h"
#include "window/main_window.h"

#include <QEvent>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

namespace {

class HideWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide && !reported) {
            reported = true;
            std::printf("hidden %s the recovery write\n",
                        QFileInfo::exists(queldrax::recovery_session_path()) ? "after" : "before");
            std::fflush(stdout);
        }
        return false;
    }

private:
    bool reported = false;
};

} // namespace

int main(int argc, char** argv) {
    const bool close_only = qEnvironmentVariableIsSet("QUELDRAX_DRIVER_CLOSE_ONLY");
    return queldrax::run_program(argc, argv, [close_only](queldrax::MainWindow& window) {
        if (close_only) {
            window.installEventFilter(new HideWatcher(&window));
            std::printf("rows %zu\n", window.model->channels().size());
            std::puts("closing");
            std::fflush(stdout);
            window.close();
            return;
        }
        const QString guide = qEnvironmentVariable("QUELDRAX_DRIVER_GUIDE");
        if (guide.isEmpty())
            window.verify_visible_rows();
        else
            window.load_guide_files({guide});
        QTimer::singleShot(600, &window, [&window] {
            std::puts("closing");
            std::fflush(stdout);
            window.close();
        });
    });
}
