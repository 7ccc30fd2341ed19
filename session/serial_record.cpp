/*
 * Reads release serials from a manifest's text, the ledger and a one-line record file, and
 * replaces that record. The signed-manifest gate takes the larger of the recorded and installed
 * serials as its floor, so the 0 returned for an unreadable file sets no floor, while a manifest
 * without a serial yields no value and is refused.
 */
#include "session/serial_record.h"

#include <cstdio>
#include <fstream>

#include "platform/atomic_file.h"
#include "platform/error_or.h"
#include "platform/file_path.h"
#include "release/release_serial.h"
#include "session/xml_document.h"

std::optional<uint64_t> ReleaseSerialOf(const std::string& manifestText) {
    // Read as the manifest step will read the same text, with the same guards.
    XmlDocument document("");
    if (!document.LoadText(manifestText)) return std::nullopt;
    return ReleaseSerial(document.RootElement());
}

uint64_t InstalledSerial(const std::string& ledgerPath) {
    XmlDocument ledger(ledgerPath);
    if (!ledger.Load()) return 0;
    return ReleaseSerial(ledger.FirstChildElement()).value_or(0);
}

uint64_t RecordedSerial(const std::string& path) {
    std::ifstream file(platform::PathFromUtf8(path), std::ios::binary);
    std::string line;
    if (!file || !std::getline(file, line)) return 0;
    return ParseSerial(line).value_or(0);
}

std::error_code RecordSerial(const std::string& path, uint64_t serial) {
    // RecordedSerial reads one line back: 42 is stored as "42\n", and getline drops the newline
    // before the number is parsed.
    const std::string line = std::to_string(serial) + "\n";
    return platform::ReplaceFileAtomically(path, [&line](FILE* file) {
        return std::fwrite(line.data(), 1, line.size(), file) == line.size()
                   ? std::error_code()
                   : platform::LastErrnoError();
    });
}
