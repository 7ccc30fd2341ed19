#pragma once
// Every text a player sees, in one table, so that a translation or a review
// reads one file. The texts are the program's own and must stay byte for byte:
// players, support staff and the tests know them. A format's conversions are
// filled in where the text is used, and must keep their order and kinds.

// The program's string 103: shown when the network layer cannot be started.
inline constexpr char kSocketsInitFailedText[] = "Windows 套接字初始化失败。";

// The window's title, which the task bar and the notification icon show.
inline constexpr char kWindowTitle[] = "QuilloGameVeltrin程序";

// The status line while the manifest is fetched.
inline constexpr char kStatusFetchingManifest[] = "正在下载更新脚本文件";
// The status line while files are fetched: how many are left (unsigned), then
// the name of the one started last.
inline constexpr char kStatusFilesLeftFormat[] = "剩余%u个文件/正在下载:%s";

// Byte counter units, from smallest to largest.
inline constexpr const char* kSizeUnits[] = {"B", "KB", "MB"};

// Message boxes that stop a run. The manifest came back empty.
inline constexpr char kManifestEmptyText[] = "下载检查更新文件出错，请检查网络状况然后重试";
// The manifest cannot be had, read or trusted.
inline constexpr char kManifestRefusedText[] = "更新脚本下载失败，请检查网络状况然后重试。";
// No memory for the manifest's documents.
inline constexpr char kManifestMemoryText[] = "申请XML文件内存失败！";
// A download failed, with no file the player could be told about.
inline constexpr char kDownloadFailedText[] = "下载更新出错，请检查网络然后重试";
// A file whose hash is checked failed: its installed name (a precision and its
// bytes, %.*s).
inline constexpr char kFileDownloadFailedFormat[] = "下载文件[%.*s]出错，请检查网络然后重试";
// A file could not be written whole: the file, then the system's text.
inline constexpr char kFileWriteFailedFormat[] = "写入文件[%s]出错：%s";
// The manifest's working copy could not become the ledger: its path.
inline constexpr char kLedgerMoveFailedFormat[] = "移动覆盖文件[%s]出错！";
// The lobby could not be started for lack of rights.
inline constexpr char kLobbyNeedsElevationText[] = "你的账户权限不足，启动大厅失败，请提升权限后再次尝试";
// The lobby could not be started: the system's error code.
inline constexpr char kLobbyStartFailedFormat[] = "启动大厅失败，错误码为(%d)";

// A message box that lets the run go on: two items name one file.
inline constexpr char kDuplicateItemText[] = "出现了相同的HASH值。";

// Drawn into the window's pictures by tools/make_pictures: the title bar's name,
// the emblem's name and the line under it, and the labels of two buttons.
inline constexpr char kPictureTitle[] = "QuilloGame 游戏平台";
inline constexpr char kPictureEmblemName[] = "QuilloGame";
inline constexpr char kPictureSubtitle[] = "正在为您更新游戏平台，请稍候";
inline constexpr char kMinimiseLabel[] = "最小化";
inline constexpr char kCancelUpdateLabel[] = "取消更新";
