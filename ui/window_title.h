#pragma once
// The update window's title, also the tip of its tray icon.
inline constexpr char kWindowTitle[] = "QuilloGameVeltrin程序";
