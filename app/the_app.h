#pragma once
// The process's one application object, and its run from the program's entry.
#include "app/veltrin_app.h"

extern CVeltrinApp theApp;

// Main thread, from the entry point: runs the application; returns the exit code.
int RunTheApp(int argc, char** argv);
