#pragma once
// Where everything sits on the update window, in client pixels, and how it
// looks: the same on every toolkit.
#include <cstdint>

// A rectangle by its edges; right and bottom lie just outside it.
struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    constexpr int Width() const { return right - left; }
    constexpr int Height() const { return bottom - top; }
    constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
};

struct PixelPoint {
    int x = 0;
    int y = 0;
};

// The background's size; the window keeps it should that picture be missing.
inline constexpr int kNominalWidth = 556;
inline constexpr int kNominalHeight = 382;
// Presses above this client row move the window.
inline constexpr int kDragZoneBottom = 250;

inline constexpr PixelPoint kStatusLineOrigin{12, 280};
inline constexpr PixelRect kByteCounterBox{212, 280, 465, 299};
inline constexpr PixelPoint kBarOrigin{12, 310};

// Both texts are drawn in this colour, over a transparent background.
inline constexpr uint8_t kTextRed = 22;
inline constexpr uint8_t kTextGreen = 74;
inline constexpr uint8_t kTextBlue = 116;
// The window's font: 9-point Song. The window keeps device pixels, so 9 points
// at 96 dpi are fixed at 12 pixels.
inline constexpr int kFontPixelSize = 12;
// The Song face by its Windows names; where it is missing (wine, Linux), the
// free face that carries the same characters.
inline constexpr char kSongFace[] = "宋体";
inline constexpr char kSongFaceLatinName[] = "SimSun";
inline constexpr char kSongFaceStandIn[] = "AR PL UMing CN";

enum class ButtonRole { Close, Minimize, ToTray, CancelUpdate };

struct ButtonLayout {
    ButtonRole role;
    int controlId;
    uint16_t normal, pressed, hover, disabled;
    PixelRect rect;
};

inline constexpr ButtonLayout kButtonLayouts[] = {
    {ButtonRole::Close, 2, 151, 149, 152, 150, {524, 15, 533, 24}},
    {ButtonRole::Minimize, 1010, 159, 157, 160, 158, {499, 18, 510, 20}},
    {ButtonRole::ToTray, 1011, 155, 153, 156, 154, {436, 327, 520, 355}},
    {ButtonRole::CancelUpdate, 1012, 166, 164, 167, 165, {20, 332, 68, 344}},
};

inline constexpr uint16_t kBackgroundPicture = 129;
inline constexpr uint16_t kBarBackPicture = 130;
inline constexpr uint16_t kBarFillPicture = 131;

// The window's outline: this face, each of its four corner pixels cut off, so
// the corners look rounded by a 2 x 2 ellipse.
constexpr PixelRect WindowFace(int width, int height) {
    return PixelRect{4, 4, width - 3, height - 8};
}
