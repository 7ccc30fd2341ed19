/*
 * Loads one icon resource at two sizes, each taken from the current system metrics.
 */
#include "ui/program_icon_win32.h"

namespace {

constexpr WORD kProgramIconId = 128;

// LR_SHARED hands the icon's lifetime to the system, which frees it when it is no longer needed.
HICON LoadIconOfSize(int width, int height) {
    return static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr),
                                           MAKEINTRESOURCEW(kProgramIconId), IMAGE_ICON, width,
                                           height, LR_SHARED));
}

}  // namespace

ProgramIcon LoadProgramIcon() {
    return LoadIconOfSize(::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON));
}

ProgramIcon LoadSmallProgramIcon() {
    return LoadIconOfSize(::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON));
}
