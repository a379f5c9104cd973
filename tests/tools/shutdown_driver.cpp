// The program's own start and end with one step added: once the playlist named on the command
// line is open, it verifies the visible rows and closes the window while the probe waits. A test
// runs it as a separate process and watches it end.
#include "application.h"
#include "main_window.h"

#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    return queldrax::run_program(argc, argv, [](queldrax::MainWindow& window) {
        window.verify_visible_rows();
        QTimer::singleShot(600, &window, [&window] {
            std::puts("closing");
            std::fflush(stdout);
            window.close();
        });
    });
}
