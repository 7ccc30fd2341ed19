#pragma once
// The highest release serial this installation ever accepted, and the serials
// its ledger and a downloaded manifest carry. Calls run on the caller's thread
// and block until the file system has answered.
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

// The serial of the manifest text, read as the manifest step reads it.
std::optional<uint64_t> ReleaseSerialOf(const std::string& manifestText);

// The serial of the release last installed whole, per the ledger at path; 0 when
// there is no ledger or it names none.
uint64_t InstalledSerial(const std::string& ledgerPath);

// The highest serial recorded at path by RecordSerial; 0 when the file is missing
// or holds no plain decimal number.
uint64_t RecordedSerial(const std::string& path);

// Caller's thread; blocks until the record is on the disk. Replaces the record at
// path with serial.
std::error_code RecordSerial(const std::string& path, uint64_t serial);
