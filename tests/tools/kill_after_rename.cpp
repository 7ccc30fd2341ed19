// Put into veltrin-publish with LD_PRELOAD, it kills the process right after the
// rename that puts the file named in VELTRIN_TEST_KILL_AFTER_RENAME_TO in place:
// a kill -9 or a power cut at the worst moment of a publish, on order.
#include <dlfcn.h>
#include <signal.h>

#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int rename(const char* from, const char* to) {
    using Rename = int (*)(const char*, const char*);
    static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    const int result = real(from, to);
    const char* name = std::getenv("VELTRIN_TEST_KILL_AFTER_RENAME_TO");
    if (result == 0 && name != nullptr && std::string_view(to).ends_with("/" + std::string(name)))
        ::raise(SIGKILL);
    return result;
}
