#include "ui/status_line.h"

#include <QString>

std::string FormatStatusLine(size_t pendingFiles, uint32_t filesDone,
                             const std::string& currentFileName) {
    if (pendingFiles == 0) return "正在下载更新脚本文件";
    // More files done than pending (a URL installed twice) still leaves none.
    const uint32_t pending = static_cast<uint32_t>(pendingFiles);
    const uint32_t remaining = pending > filesDone ? pending - filesDone : 0;
    QString line = QStringLiteral("剩余%1个文件/正在下载:%2")
                       .arg(remaining)
                       .arg(QString::fromStdString(currentFileName));
    // The line has a fixed-size buffer of 128 UTF-16 units, terminator included.
    // A longer line (a file name of more than about 110 characters) is cut at the
    // limit, never inside a surrogate pair, and shown as far as it goes.
    if (line.size() > static_cast<qsizetype>(kStatusLineMaxUnits)) {
        qsizetype length = kStatusLineMaxUnits;
        if (line.at(length - 1).isHighSurrogate()) --length;
        line.truncate(length);
    }
    return line.toStdString();
}
