#pragma once
// The program's string table.

// 103: shown when the network layer cannot be started.
inline constexpr const char* kSocketsInitFailedText = "Windows 套接字初始化失败。";
