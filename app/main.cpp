/*
 * Passes the command line to run_program, whose result becomes the exit code.
 */
#include "window/application.h"

int main(int argc, char** argv) {
    return queldrax::run_program(argc, argv);
}
