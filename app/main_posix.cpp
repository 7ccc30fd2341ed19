/*
 * Hands the program's arguments to RunTheApp and returns its exit code.
 */
#include "app/the_app.h"

int main(int argc, char** argv) { return RunTheApp(argc, argv); }
