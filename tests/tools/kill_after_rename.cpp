// Put into veltrin-publish with LD_PRELOAD, it kills the process right after the
// rename that puts the file named in VELTRIN_TEST_KILL_AFTER_RENAME_TO in place,
// or right after the VELTRIN_TEST_KILL_AT_NAME_CHANGE-th rename or hard link of
// the run: a kill -9 or a power cut at the worst moment of a publish, on order.
// With VELTRIN_TEST_REFUSE_LINKS set, every hard link fails as on a file system
// that has none.
#include <dlfcn.h>
#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Counts a name put in place; kills the process when it is the one ordered.
void CountNameChange() {
    static int changes = 0;
    const char* at = std::getenv("VELTRIN_TEST_KILL_AT_NAME_CHANGE");
    if (at != nullptr && ++changes == std::atoi(at)) ::raise(SIGKILL);
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
    using Rename = int (*)(const char*, const char*);
    static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    const int result = real(from, to);
    if (result != 0) return result;
    const char* name = std::getenv("VELTRIN_TEST_KILL_AFTER_RENAME_TO");
    if (name != nullptr && std::string_view(to).ends_with("/" + std::string(name)))
        ::raise(SIGKILL);
    CountNameChange();
    return result;
}

extern "C" int link(const char* from, const char* to) {
    if (std::getenv("VELTRIN_TEST_REFUSE_LINKS") != nullptr) {
        errno = EPERM;
        return -1;
    }
    using Link = int (*)(const char*, const char*);
    static const auto real = reinterpret_cast<Link>(dlsym(RTLD_NEXT, "link"));
    const int result = real(from, to);
    if (result == 0) CountNameChange();
    return result;
}
