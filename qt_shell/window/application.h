#pragma once

#include "application_names.h"

#include <chrono>
#include <functional>

namespace queldrax {

class MainWindow;

// The program from start to end: the application object, the main window, the paths named on
// the command line, the event loop. `started` (tests only) runs once the window is shown and
// the command line is handled. Gives the exit code.
int run_program(int argc, char** argv, const std::function<void(MainWindow&)>& started = {});

// How long the process waits, after its window is gone, for background tasks that were told to
// stop. Past that it ends without them: nothing they do is the user's data.
inline constexpr std::chrono::milliseconds SHUTDOWN_GRACE{700};

} // namespace queldrax
