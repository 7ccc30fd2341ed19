#include "platform/win32/windows_api.h"

// GDI+ needs the property types that a lean windows.h leaves out.
#include <objidl.h>

#include <gdiplus.h>
#include <shlwapi.h>

#include <memory>

#include "ui/png_resource.h"

namespace {

// The picture's bytes as compiled in: resource id of type "PNG" in the program.
// Null when there is no such resource.
IStream* OpenPngStream(uint16_t id) {
    HMODULE program = ::GetModuleHandleW(nullptr);
    HRSRC resource = ::FindResourceW(program, MAKEINTRESOURCEW(id), L"PNG");
    if (resource == nullptr) return nullptr;
    HGLOBAL loaded = ::LoadResource(program, resource);
    const DWORD size = ::SizeofResource(program, resource);
    const void* bytes = loaded != nullptr ? ::LockResource(loaded) : nullptr;
    if (bytes == nullptr) return nullptr;
    return ::SHCreateMemStream(static_cast<const BYTE*>(bytes), size);
}

struct StreamRelease {
    void operator()(IStream* stream) const { stream->Release(); }
};

}  // namespace

bool LoadPngResource(CImage* image, uint16_t id) {
    if (image == nullptr) return false;
    image->Destroy();
    const std::unique_ptr<IStream, StreamRelease> stream(OpenPngStream(id));
    if (!stream) return false;

    Gdiplus::Bitmap decoded(stream.get());
    if (decoded.GetLastStatus() != Gdiplus::Ok) return true;
    const auto width = static_cast<int>(decoded.GetWidth());
    const auto height = static_cast<int>(decoded.GetHeight());
    const bool hasAlpha = Gdiplus::IsAlphaPixelFormat(decoded.GetPixelFormat()) ||
                          (decoded.GetFlags() & Gdiplus::ImageFlagsHasAlpha) != 0;
    if (!image->Create(width, height, hasAlpha)) return true;

    // Straight colours straight into the picture's rows, then premultiplied by
    // our own rule: the drawing expects truncation.
    Gdiplus::Rect whole(0, 0, width, height);
    Gdiplus::BitmapData rows{};
    rows.Width = static_cast<UINT>(width);
    rows.Height = static_cast<UINT>(height);
    rows.Stride = image->GetPitch();
    rows.PixelFormat = PixelFormat32bppARGB;
    rows.Scan0 = image->GetBits();
    if (decoded.LockBits(&whole, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf,
                         PixelFormat32bppARGB, &rows) != Gdiplus::Ok) {
        image->Destroy();
        return true;
    }
    decoded.UnlockBits(&rows);
    if (hasAlpha) PremultiplyAlpha(*image);
    return true;
}
