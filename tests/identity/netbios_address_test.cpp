/*
 * Checks how a hardware address is written as upper-case hex digits into a caller's UTF-16 buffer.
 * Two tests pass in their own lookup function, so their result does not depend on the machine. The
 * last one uses the default lookup and compares it with what sysfs reports.
 */
#include "identity/netbios_address.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The bytes 0x00 and lettered ones such as 0xef show that leading zeros are kept and that letters
// come out in upper case.
platform::ErrorOr<platform::HardwareAddress> KnownAdapter() {
    return platform::HardwareAddress{0x00, 0x1a, 0x2b, 0xc3, 0xd4, 0xef};
}
platform::ErrorOr<platform::HardwareAddress> NoAdapter() { return std::errc::no_such_device; }

TEST(GetNetbiosAdapterAddress, WritesTwelveUppercaseDigitsAndATerminator) {
    char16_t buffer[16];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    GetNetbiosAdapterAddress(buffer, KnownAdapter);
    EXPECT_EQ(std::u16string(buffer), u"001A2BC3D4EF");
    // The digits take units 0 to 11 and the terminator unit 12, so units 13 to 15 must still hold
    // the filler.
    EXPECT_EQ(std::u16string(buffer + 13, 3), u"###") << "units past the terminator untouched";
}

TEST(GetNetbiosAdapterAddress, LeavesTheBufferAsItWasWhenThereIsNoAdapterOrNoRoom) {
    char16_t buffer[13];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    GetNetbiosAdapterAddress(buffer, NoAdapter);
    EXPECT_TRUE(
        std::all_of(std::begin(buffer), std::end(buffer), [](char16_t u) { return u == u'#'; }));

    // Twelve units would hold the digits but not the terminator, so nothing may be written, not
    // even a shortened address.
    GetNetbiosAdapterAddress(std::span<char16_t>(buffer, 12), KnownAdapter);
    EXPECT_TRUE(
        std::all_of(std::begin(buffer), std::end(buffer), [](char16_t u) { return u == u'#'; }));
}

// The first adapter as the kernel's sysfs view gives it, read independently of
// the interface list that the program uses.
std::string FirstAdapterFromSysfs() {
    std::string best;
    long bestIndex = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net")) {
        std::ifstream typeFile(entry.path() / "type"), indexFile(entry.path() / "ifindex"),
            addressFile(entry.path() / "address");
        int type = 0;
        long index = 0;
        std::string address;
        // Extraction fails on a file that is missing, unreadable or empty, and such an interface
        // is passed over.
        if (!(typeFile >> type) || !(indexFile >> index) || !(addressFile >> address)) continue;
        // A six-byte address is 17 characters long as text: 12 digits and 5 colons.
        if (type == 772 /* ARPHRD_LOOPBACK */ || address.size() != 17) continue;
        if (address == "00:00:00:00:00:00") continue;
        // The directory comes in no fixed order, so the lowest interface index decides which
        // adapter is first.
        if (best.empty() || index < bestIndex) {
            best = address;
            bestIndex = index;
        }
    }
    std::string digits;
    for (char c : best)
        if (c != ':') digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return digits;
}

// On a machine without an adapter both sides are empty: the zeroed buffer stays as it was and the
// sysfs search finds nothing.
TEST(GetNetbiosAdapterAddress, ReportsTheFirstNonLoopbackAdapterOfThisMachine) {
    char16_t buffer[13] = {};
    GetNetbiosAdapterAddress(buffer);
    EXPECT_EQ(std::string(buffer, buffer + std::u16string_view(buffer).size()),
              FirstAdapterFromSysfs());
}

}  // namespace
