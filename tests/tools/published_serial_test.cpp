// The serial on a published manifest's root, as the updater reads it: one above
// the served release's by default, or the operator's, which must be above it.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "session/serial_record.h"
#include "tests/tools/publisher_fixture.h"
#include "tools/publish/publisher.h"

namespace {

constexpr char kLobby[] = "QuilloGameCenter.exe";

// What the server folder serves before the release under test is published.
using Served = std::function<void(PublisherFixture&)>;

// For a first release: the server folder is left as the fixture made it.
Served Nothing() {
    return [](PublisherFixture&) {};
}

Served ReleaseWithSerial(const std::string& serial) {
    // The serial is captured by value because the function runs later, when the argument it came
    // from may be gone. A failed ASSERT_EQ leaves only this lambda, not the test that calls it.
    return [serial](PublisherFixture& f) {
        ASSERT_EQ(f.Publish({"--serial", serial}).status, kPublished) << serial;
    };
}

// Publishes normally and then strips the attribute, so the next release finds a served manifest
// but no serial to count from and starts at 1.
Served ReleaseWithoutSerial() {
    return [](PublisherFixture& f) {
        ASSERT_EQ(f.Publish().status, kPublished);
        const std::string manifest = ReadFileBytes(f.ServerFile("update.xml"));
        WriteFileBytes(f.ServerFile("update.xml"), WithoutAttribute(manifest, "serial"));
    };
}

struct SerialCase {
    const char* label;
    Served served;
    std::vector<std::string> options;
    std::optional<uint64_t> serial;  // none: refused
};

TEST(PublishedSerial, GrowsWithEveryReleaseAndRefusesToGoBack) {
    // After 7 the default is 8, and a chosen serial must be at least 8: 10 passes, 7 and 3 do not.
    // 18446744073709551615 is the highest 64-bit value; one more would wrap to 0, so the publish
    // is refused.
    const SerialCase cases[] = {
        {"a first release", Nothing(), {}, 1},
        {"a first release of a chosen serial", Nothing(), {"--serial", "40"}, 40},
        {"after serial 7", ReleaseWithSerial("7"), {}, 8},
        {"after a release without a serial", ReleaseWithoutSerial(), {}, 1},
        {"a chosen serial above the served one", ReleaseWithSerial("7"), {"--serial", "10"}, 10},
        {"a chosen serial equal to the served one", ReleaseWithSerial("7"), {"--serial", "7"}, {}},
        {"a chosen serial below the served one", ReleaseWithSerial("7"), {"--serial", "3"}, {}},
        {"after the highest serial there is", ReleaseWithSerial("18446744073709551615"), {}, {}},
    };
    for (const SerialCase& c : cases) {
        PublisherFixture fixture;
        fixture.Put(kLobby, "#!/bin/sh\n");
        c.served(fixture);
        fixture.Put("readme.txt", "the release under test");
        // Taken after the earlier release is in place and before the publish under test, so a
        // refusal can be shown to leave every served file as it was.
        const auto before = fixture.ServerFiles();

        const PublisherRun run = fixture.Publish(c.options);

        if (c.serial) {
            ASSERT_EQ(run.status, kPublished) << c.label << ": " << run.err;
            EXPECT_EQ(ReleaseSerialOf(ReadFileBytes(fixture.ServerFile("update.xml"))), c.serial)
                << c.label;
            // The comma ends the number; without it a search for serial 1 would also accept 10.
            EXPECT_NE(run.out.find("Serial " + std::to_string(*c.serial) + ","), std::string::npos)
                << c.label << ": " << run.out;
        } else {
            EXPECT_EQ(run.status, kRefused) << c.label << ": " << run.err;
            EXPECT_NE(run.err.find("serial"), std::string::npos) << c.label << ": " << run.err;
            EXPECT_EQ(fixture.ServerFiles(), before) << c.label;
        }
    }
}

}  // namespace
