#pragma once
// The release number a signed manifest carries on its root ("serial"). It only
// grows, so an old signed manifest replayed by a server cannot roll an
// installation back. No call blocks.
#include <cstdint>
#include <optional>
#include <string>

class TiXmlElement;

// The root's serial: nothing when absent or not a plain decimal number.
std::optional<uint64_t> ReleaseSerial(const TiXmlElement* root);
// The serial of the manifest text, as ReleaseSerial reads it.
std::optional<uint64_t> ReleaseSerialOf(const std::string& manifestText);
// The serial of the release last installed whole, per the ledger at path; 0 when
// there is no ledger or it names none.
uint64_t InstalledSerial(const std::string& ledgerPath);
