#include "cli/command_run.h"

// The commands alone, for machines without a display: the engine without any graphical library.
int main(int argc, char** argv) {
    return queldrax::run_command(argc, argv, queldrax::CommandProgram::CommandLine);
}
