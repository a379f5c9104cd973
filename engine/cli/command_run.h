#pragma once

#include "cli/command_line.h"

#include <QString>
#include <QStringList>

namespace queldrax {

// Runs a command (`is_command` said the arguments ask for one) with a core application only: no
// display, no window, no settings read or written. Gives the exit status of a usage error, the
// help or the version; a check or conversion ends the process itself with its status once its
// outputs are in place, without freeing its records. The program names itself in its messages.
int run_command(int argc, char** argv, CommandProgram program = CommandProgram::Desktop);

// Whether a JSON file is an object with the member `name` at its top level, found by a scan of
// its bytes (the whole document is never held). False for anything else, an unreadable file too.
bool json_has_top_member(const QString& path, const QString& name);

} // namespace queldrax
