// Stand-ins for Hexlor.dll, one per build variant, that journal every call into
// the file named by HEXLOR_TEST_JOURNAL so tests can see what was called when.
//   HEXLOR_WITHOUT_FACTORY  no "CreateObject" export
//   HEXLOR_FACTORY_FAILS    the factory fills the slot but returns 0
//   HEXLOR_FACTORY_THROWS   the factory fills the slot, then throws
//   HEXLOR_FACTORY_FAULTS   the factory writes through a null pointer: the
//                           process that asks it crashes
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "identity/hexlor_interface.h"

namespace {

void Journal(const char* event) {
    const char* path = std::getenv("HEXLOR_TEST_JOURNAL");
    if (!path) return;
    if (FILE* file = std::fopen(path, "ab")) {
        std::fprintf(file, "%s\n", event);
        std::fclose(file);
    }
}

class TestHexlor final : public IHexlor {
public:
    int GetAdapterAddress(int reserved, unsigned char* address, int count) override {
        if (reserved != 0 || count != 1) {
            Journal("get with unexpected arguments");
            return 0;
        }
        Journal("get");
        const unsigned char known[6] = {0x0A, 0xBC, 0xDE, 0xF0, 0x12, 0x34};
        std::memcpy(address, known, sizeof known);
        return 1;
    }
    void Release() override { Journal("release"); }
};

TestHexlor g_object;

#if defined(HEXLOR_FACTORY_FAULTS)
// Null, but read at run time: the compiler cannot drop the faulting write.
volatile int* volatile g_nowhere = nullptr;
#endif

}  // namespace

#ifndef HEXLOR_WITHOUT_FACTORY
extern "C" __attribute__((visibility("default"))) int CreateObject(void** slot, int version) {
    Journal("create");
    if (version != 250) return 0;
    *slot = &g_object;
#if defined(HEXLOR_FACTORY_FAILS)
    return 0;
#elif defined(HEXLOR_FACTORY_THROWS)
    throw std::runtime_error("no adapter");
#elif defined(HEXLOR_FACTORY_FAULTS)
    *g_nowhere = 1;
    return 1;
#else
    return 1;
#endif
}
#endif
