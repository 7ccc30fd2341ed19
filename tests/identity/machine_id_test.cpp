/*
 * Feeds ComputeMachineId made-up adapter and drive serial sources and compares the result with
 * known MD5 digests. The hashed text is encoded in the thread's locale, so each case runs under a
 * locale of its own, and that test is left out on Windows. The last test runs everywhere on the
 * machine's real hardware and can check only the form of the ID.
 */
#include "identity/machine_id.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <string>
#include <system_error>

namespace {

// Per-thread locales are POSIX's; the Windows C library has none to switch to.
#if !defined(_WIN32)
// Adapter digits "001A2B3C4D5E".
platform::ErrorOr<platform::HardwareAddress> Adapter() {
    return platform::HardwareAddress{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
}
platform::ErrorOr<platform::HardwareAddress> NoAdapter() { return std::errc::no_such_device; }

// The value is captured by copy, so the source stays usable after this call returns.
SerialSource Serial(uint32_t value) {
    return [value] { return platform::ErrorOr<uint32_t>(value); };
}
platform::ErrorOr<uint32_t> NoDrive() { return std::errc::no_such_device; }

// Runs the calling thread in the named locale for the life of the object.
class ThreadLocale {
public:
    // newlocale gives null for a locale the system lacks; the thread then keeps its own, and Ok()
    // tells the test. m_locale must stay declared before m_previous, whose initializer reads it.
    explicit ThreadLocale(const char* name)
        : m_locale(newlocale(LC_ALL_MASK, name, nullptr)),
          m_previous(m_locale ? uselocale(m_locale) : nullptr) {}
    ~ThreadLocale() {
        if (!m_locale) return;
        // The thread has to leave the locale before it is freed.
        uselocale(m_previous);
        freelocale(m_locale);
    }
    // A copy would free the same locale twice.
    ThreadLocale(const ThreadLocale&) = delete;
    ThreadLocale& operator=(const ThreadLocale&) = delete;
    bool Ok() const { return m_locale != nullptr; }

private:
    locale_t m_locale;
    locale_t m_previous;
};

struct MachineIdCase {
    const char* name;
    AdapterSource adapter;
    SerialSource driveC;
    SerialSource driveD;
    const char* locale;
    // Printed when a case fails, never compared.
    const char* hashedText;  // what the layout says is hashed, for the reader
    const char* expected;    // MD5 of hashedText in the locale's encoding
};

TEST(ComputeMachineId, HashesTheAdapterDigitsInterleavedWithTheDriveSerials) {
    // Each serial supplies two UTF-16 units, low half first: C: fills units 2 and 3, D: units 4
    // and 5. For 0x00420041 and 0x00440043 that is "AB" and "CD", so "001A2B3C4D5E" becomes
    // "00ABCD3C4D5E".
    const MachineIdCase cases[] = {
        {"no adapter: empty text whatever the serials", NoAdapter, Serial(0x00420041),
         Serial(0x00440043), "C", "", "D41D8CD98F00B204E9800998ECF8427E"},
        {"no adapter, no drives", NoAdapter, NoDrive, NoDrive, "C", "",
         "D41D8CD98F00B204E9800998ECF8427E"},
        {"both serials as raw characters in units 2 to 5", Adapter, Serial(0x00420041),
         Serial(0x00440043), "C", "00ABCD3C4D5E", "36544E74E25CC13860446BAFA245B774"},
        {"no D: keeps adapter digits 5 and 6", Adapter, Serial(0x00440043), NoDrive, "C",
         "00CD2B3C4D5E", "0653C6F492F605CA9B9F750F685D8E83"},
        {"no drives at all: the adapter digits alone", Adapter, NoDrive, NoDrive, "C",
         "001A2B3C4D5E", "7598B725A578EE13656D280B6520F326"},
        {"a zero low half of C: ends the text after two digits",
         [] {
             return platform::ErrorOr<platform::HardwareAddress>(
                 platform::HardwareAddress{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC});
         },
         Serial(0x00410000), Serial(0x00440043), "C", "12", "C20AD4D76FE97759AA27A0C99BFF6710"},
        {"UTF-8 locale: CJK and accented halves in their multibyte form, a lone surrogate as ?",
         Adapter, Serial(0x00E94E2D), Serial(0xD8000041), "C.UTF-8", "00\u4E2D\u00E9A?3C4D5E",
         "BEF686AC15A052DD70D4893C43E38791"},
        {"ASCII locale: every character it cannot represent becomes ?", Adapter, Serial(0x00E94E2D),
         Serial(0xD8000041), "C", "00??A?3C4D5E", "45380EE1F598B9F4447FE36717C57798"},
    };
    for (const MachineIdCase& test : cases) {
        ThreadLocale locale(test.locale);
        ASSERT_TRUE(locale.Ok()) << test.locale;
        char16_t out[33];
        ComputeMachineId(out, {test.adapter, test.driveC, test.driveD});
        // All 33 units are compared, so a missing terminator fails as well.
        EXPECT_EQ(std::string(out, out + 33), std::string(test.expected) + '\0')
            << test.name << " (hashed text \"" << test.hashedText << "\")";
    }
}

#endif

// A machine without an adapter passes too, since the digest of empty text has the same form.
TEST(ComputeMachineId, IsThirtyTwoUppercaseHexDigitsOnThisMachine) {
    const std::string id = MachineIdText();
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos) << id;
}

}  // namespace
