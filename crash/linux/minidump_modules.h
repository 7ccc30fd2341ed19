#pragma once
// The dump's module list: every ELF file the process has mapped, with its build
// id, so a debugger finds the matching binaries and symbols.
#include "crash/linux/minidump_file.h"
#include "crash/linux/process_maps.h"

// Async-signal-safe; one caller at a time. Appends the module names, CodeView
// records and the module list stream.
minidump::LocationDescriptor AppendModuleList(MinidumpFile& file,
                                              const crash::ProcessMaps& maps);
