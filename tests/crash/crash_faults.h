#pragma once
// Real faults of the calling thread, one for each fatal signal the crash handling
// covers, shared by the crash probe and the libraries the crash tests load into a
// process. The faulting functions keep plain names: the tests look for them in
// the debugger's backtrace of a dump.
#include <string>

namespace probe {

struct FaultKind {
    const char* name;
    int signal;
    const char* function;  // the function that faults, as the debugger names it
    // Makes the calling thread fault; returns only when the fault did not happen.
    void (*fault)();
};

// "null-write", "abort", "bus-error", "illegal-instruction", "divide-by-zero",
// "bad-system-call" and "stack-overflow"; nullptr for any other name.
const FaultKind* FindFault(const std::string& name);

}  // namespace probe
