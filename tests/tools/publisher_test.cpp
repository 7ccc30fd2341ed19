// The publisher run on real folders: what it writes, keeps, deletes and refuses.
#include "tools/publish/publisher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "release/compressed_payload.h"
#include "tests/tools/publisher_fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr char kLobby[] = "QuilloGameCenter.exe";

std::string Inflated(const std::string& payload) {
    auto content = InflatePayload(reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
    return content ? *content : "<not a payload>";
}

class Publisher : public PublisherFixture, public testing::Test {
protected:
    void PutFirstRelease() {
        Put(kLobby, "#!/bin/sh\n");
        Put("readme.txt", "Welcome\n");
        Put("data/world.pak", CompressibleText(200000));
        Put("data/castle.dat", RandomBytes(50000));
        Put("lang/zh-CN.ini", "[strings]\nok=确定\n");
    }
};

TEST_F(Publisher, ASecondReleaseRewritesOnlyWhatChangedAndDeletesWhatWasWithdrawn) {
    PutFirstRelease();
    ASSERT_EQ(Publish().status, kPublished);
    const auto first = ListedItems(Server());
    const ino_t unchangedPayload = InodeOf(ServerFile("data/world.pak.zlib"));
    const ino_t unchangedPlain = InodeOf(ServerFile("data/castle.dat"));

    Put("readme.txt", "Welcome back\n");
    Put("maps/new map.dat", CompressibleText(10000));
    fs::remove(ReleaseFile("lang/zh-CN.ini"));
    const PublisherRun second = Publish();

    ASSERT_EQ(second.status, kPublished) << second.err;
    EXPECT_NE(second.out.find("2 written (1 changed, 1 new), 3 unchanged; 1 file withdrawn"),
              std::string::npos)
        << second.out;
    EXPECT_EQ(InodeOf(ServerFile("data/world.pak.zlib")), unchangedPayload);
    EXPECT_EQ(InodeOf(ServerFile("data/castle.dat")), unchangedPlain);
    EXPECT_EQ(ReadFileBytes(ServerFile("readme.txt")), "Welcome back\n");
    EXPECT_EQ(Inflated(ReadFileBytes(ServerFile("maps/new map.dat.zlib"))),
              CompressibleText(10000));
    EXPECT_FALSE(PathExists(ServerFile("lang/zh-CN.ini")));
    EXPECT_FALSE(PathExists(ServerFile("lang"))) << "a folder left empty goes too";

    const auto second_items = ListedItems(Server());
    EXPECT_EQ(second_items.size(), 5u);
    EXPECT_EQ(second_items.at("data/world.pak.zlib").version,
              first.at("data/world.pak.zlib").version);
    EXPECT_NE(second_items.at("readme.txt").version, first.at("readme.txt").version);
    for (const auto& [name, item] : second_items)
        EXPECT_EQ(fs::file_size(ServerFile(name)), item.size) << name;
}

TEST_F(Publisher, TheManifestListsEveryFileWithItsContentDigestAndTheStartProgram) {
    Put(kLobby, "");
    Put("a.txt", "abc");
    ASSERT_EQ(Publish().status, kPublished);
    const std::string manifest = ReadFileBytes(ServerFile("update.xml"));
    EXPECT_NE(manifest.find("<root name=\"Quillo\" filecount=\"2\" "
                            "startexe=\"QuilloGameCenter.exe\" serial=\"1\" byhash=\"sha256\">"),
              std::string::npos)
        << manifest;
    const auto items = ListedItems(Server());
    EXPECT_EQ(items.at("a.txt").version, "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(items.at("QuilloGameCenter.exe.zlib").version, "d41d8cd98f00b204e9800998ecf8427e");
}

TEST_F(Publisher, KeepOldLeavesWithdrawnPayloadsUntilAPublishWithoutIt) {
    PutFirstRelease();
    ASSERT_EQ(Publish().status, kPublished);
    fs::remove(ReleaseFile("readme.txt"));
    ASSERT_EQ(Publish({"--keep-old"}).status, kPublished);
    EXPECT_TRUE(PathExists(ServerFile("readme.txt")));
    EXPECT_EQ(ListedItems(Server()).count("readme.txt"), 0u);

    ASSERT_EQ(Publish().status, kPublished);
    EXPECT_FALSE(PathExists(ServerFile("readme.txt")));
}

TEST_F(Publisher, RewritesAPayloadThatIsDamagedAndSweepsAnInterruptedRunsLeftovers) {
    PutFirstRelease();
    ASSERT_EQ(Publish().status, kPublished);
    WriteFileBytes(ServerFile("readme.txt"), "Welc");
    WriteFileBytes(ServerFile("data/.publishing-abc123"), "half a payload");
    const PublisherRun run = Publish();
    ASSERT_EQ(run.status, kPublished) << run.err;
    EXPECT_EQ(ReadFileBytes(ServerFile("readme.txt")), "Welcome\n");
    EXPECT_FALSE(PathExists(ServerFile("data/.publishing-abc123")));
}

TEST_F(Publisher, ALinkInsideTheReleaseIsPublishedAsTheFileItPointsTo) {
    Put(kLobby, "#!/bin/sh\n");
    Put("data/real.txt", "shared content");
    fs::create_symlink("data/real.txt", ReleaseFile("alias.txt"));
    ASSERT_EQ(Publish().status, kPublished);
    EXPECT_EQ(ReadFileBytes(ServerFile("alias.txt")), "shared content");
    EXPECT_FALSE(fs::is_symlink(ServerFile("alias.txt")));
}

TEST_F(Publisher, AFailureWhileWritingLeavesTheServedReleaseWhole) {
    PutFirstRelease();
    ASSERT_EQ(Publish().status, kPublished);
    const auto before = ServerFiles();
    // A file where the new release needs a folder: its payload cannot be written.
    WriteFileBytes(ServerFile("extra"), "in the way");
    Put("extra/new.txt", "new");
    Put("readme.txt", "changed");
    const PublisherRun run = Publish();
    EXPECT_EQ(run.status, kFailedWhileWriting);
    EXPECT_NE(run.err.find("extra"), std::string::npos) << run.err;
    // Nothing is renamed before every payload is staged: readme.txt is still the
    // old one, and no staged file is left behind.
    auto after = ServerFiles();
    after.erase("extra");
    EXPECT_EQ(after, before);
}

// Data, a run of zeros, data, and zeros up to length.
std::string ZeroRunsUpTo(size_t length) {
    std::string content = RandomBytes(1000) + std::string(3 << 20, '\0') + RandomBytes(1000, 2);
    content.resize(length, '\0');
    return content;
}

TEST_F(Publisher, AFileWhereTheServedReleaseHasAFolderFailsBeforeAnyRename) {
    PutFirstRelease();
    ASSERT_EQ(Publish().status, kPublished);
    const auto before = ServerFiles();
    fs::remove_all(ReleaseFile("lang"));
    Put("lang", "now a file");
    Put("readme.txt", "changed");

    const PublisherRun run = Publish();

    EXPECT_EQ(run.status, kFailedWhileWriting);
    EXPECT_NE(run.err.find("lang"), std::string::npos) << run.err;
    EXPECT_EQ(ServerFiles(), before) << "no rename done, no journal or staged file left";
}

struct CompressionCase {
    const char* label;
    std::string content;
    std::vector<std::string> options;
    bool servedCompressed;
};

TEST_F(Publisher, ServesAFileCompressedOnlyWhenThatPaysOrIsAskedFor) {
    const CompressionCase cases[] = {
        {"text, auto", CompressibleText(100000), {}, true},
        {"random bytes, auto", RandomBytes(100000), {}, false},
        {"a few bytes, auto", "abc", {}, false},
        {"text, never", CompressibleText(100000), {"--compress", "never"}, false},
        {"random bytes, always", RandomBytes(100000), {"--compress", "always"}, true},
        {"empty, never: an empty answer would fail", "", {"--compress", "never"}, true},
        {"empty, auto", "", {}, true},
        {"runs of zeros inside and over the last 5 of 8 MiB, never",
         ZeroRunsUpTo(8 << 20),
         {"--compress", "never"},
         false},
    };
    Put(kLobby, "#!/bin/sh\n");
    for (const CompressionCase& c : cases) {
        Put("file.dat", c.content);
        const PublisherRun run = Publish(c.options);
        ASSERT_EQ(run.status, kPublished) << c.label << ": " << run.err;
        const auto items = ListedItems(Server());
        const std::string served = c.servedCompressed ? "file.dat.zlib" : "file.dat";
        ASSERT_EQ(items.count(served), 1u) << c.label;
        const std::string payload = ReadFileBytes(ServerFile(served));
        EXPECT_EQ(items.at(served).size, payload.size()) << c.label;
        EXPECT_EQ(c.servedCompressed ? Inflated(payload) : payload, c.content) << c.label;
        const std::string other = c.servedCompressed ? "file.dat" : "file.dat.zlib";
        EXPECT_FALSE(PathExists(ServerFile(other))) << c.label << ": the other form stays";
    }
}

TEST_F(Publisher, DryRunTellsWhatWouldChangeAndWritesNothing) {
    PutFirstRelease();
    ASSERT_EQ(Publish().status, kPublished);
    const auto before = ServerFiles();
    Put("readme.txt", "Welcome back\n");
    Put("new.txt", "new");
    fs::remove(ReleaseFile("data/castle.dat"));

    const PublisherRun run = Publish({"--dry-run"});

    ASSERT_EQ(run.status, kPublished) << run.err;
    EXPECT_NE(run.out.find("changed   readme.txt\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("new       new.txt\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("withdrawn data/castle.dat\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("world.pak"), std::string::npos) << "unchanged files are not listed";
    EXPECT_EQ(ServerFiles(), before);
}

TEST_F(Publisher, DryRunIntoAFolderThatDoesNotExistCreatesNothing) {
    PutFirstRelease();
    ASSERT_EQ(Publish({"--dry-run"}).status, kPublished);
    EXPECT_FALSE(PathExists(Server()));
}

TEST_F(Publisher, HelpNamesEveryOptionAndGivesAnExample) {
    const PublisherRun run = Publish({"--help"});
    EXPECT_EQ(run.status, kPublished);
    for (const char* option : {"--startexe", "--name", "--compress", "--keep-old", "--dry-run",
                               "--jobs", "--serial", "--sign-key", "--keep-releases", "Example"})
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
}

struct RefusalCase {
    const char* label;
    std::function<void(PublisherFixture&)> spoil;
    std::vector<std::string> options;
    std::string named;  // what the message must name
};

TEST_F(Publisher, RefusesAReleaseItCannotPublishWithStatus2AndWritesNothing) {
    const RefusalCase cases[] = {
        {"a colon in a name",
         [](PublisherFixture& f) { f.Put("data/a:b.txt", "x"); },
         {},
         "data/a:b.txt"},
        {"a control character",
         [](PublisherFixture& f) { f.Put("bell\a.txt", "x"); },
         {},
         "bell\a.txt"},
        {"a name that is not UTF-8",
         [](PublisherFixture& f) { f.Put("caf\xe9.txt", "x"); },
         {},
         "caf\xe9.txt"},
        {"a backslash", [](PublisherFixture& f) { f.Put("a\\b.txt", "x"); }, {}, "a\\b.txt"},
        {"a compressed-looking name",
         [](PublisherFixture& f) { f.Put("old.zlib", "x"); },
         {},
         "old.zlib"},
        {"a set-aside name",
         [](PublisherFixture& f) { f.Put("bin/core.del", "x"); },
         {},
         "bin/core.del"},
        {"the updater's serial record at the top",
         [](PublisherFixture& f) { f.Put("update.serial", "1\n"); },
         {},
         "update.serial"},
        {"the ledger's name in capitals",
         [](PublisherFixture& f) { f.Put("UPDATE.XML", "x"); },
         {},
         "UPDATE.XML"},
        {"a device name",
         [](PublisherFixture& f) { f.Put("data/con.txt", "x"); },
         {},
         "data/con.txt"},
        {"a folder ending in a dot",
         [](PublisherFixture& f) { f.Put("docs./a.txt", "x"); },
         {},
         "docs./a.txt"},
        {"two names differing only in case",
         [](PublisherFixture& f) { f.Put("Data/World.pak", "x"); },
         {},
         "Data/World.pak"},
        {"a file where another file's folder is on Windows",
         [](PublisherFixture& f) { f.Put("DATA", "x"); },
         {},
         "DATA"},
        {"the signature's name at the top",
         [](PublisherFixture& f) { f.Put("update.xml.minisig", "x"); },
         {},
         "update.xml.minisig"},
        {"a link outside the release",
         [](PublisherFixture& f) { fs::create_symlink("/etc/hostname", f.ReleaseFile("host")); },
         {},
         "host"},
        {"a link that climbs out",
         [](PublisherFixture& f) { fs::create_symlink("../../server", f.ReleaseFile("data/up")); },
         {},
         "data/up"},
        {"a link to nothing",
         [](PublisherFixture& f) { fs::create_symlink("missing", f.ReleaseFile("dangling")); },
         {},
         "dangling"},
        {"a link to a folder inside",
         [](PublisherFixture& f) { fs::create_symlink("data", f.ReleaseFile("data2")); },
         {},
         "data2"},
        {"a pipe",
         [](PublisherFixture& f) { ::mkfifo(f.ReleaseFile("pipe").c_str(), 0644); },
         {},
         "pipe"},
        {"no start program",
         [](PublisherFixture& f) { fs::remove(f.ReleaseFile(kLobby)); },
         {},
         kLobby},
        {"a start program that is not there",
         [](PublisherFixture&) {},
         {"--startexe", "Lobby.exe"},
         "Lobby.exe"},
        {"a start program outside",
         [](PublisherFixture&) {},
         {"--startexe", "../x.exe"},
         "../x.exe"},
        {"an unknown option", [](PublisherFixture&) {}, {"--fast"}, "--fast"},
        {"an unknown compression", [](PublisherFixture&) {}, {"--compress", "best"}, "--compress"},
        {"no jobs", [](PublisherFixture&) {}, {"--jobs", "0"}, "--jobs"},
        {"no release kept by hash",
         [](PublisherFixture&) {},
         {"--keep-releases", "0"},
         "--keep-releases"},
        {"releases kept by hash that are no number",
         [](PublisherFixture&) {},
         {"--keep-releases", "all"},
         "--keep-releases"},
        {"a serial of 0", [](PublisherFixture&) {}, {"--serial", "0"}, "--serial"},
        {"a negative serial", [](PublisherFixture&) {}, {"--serial", "-1"}, "--serial"},
        {"a serial that is not a number", [](PublisherFixture&) {}, {"--serial", "7a"}, "--serial"},
    };
    for (const RefusalCase& c : cases) {
        PublisherFixture fixture;
        fixture.Put(kLobby, "#!/bin/sh\n");
        fixture.Put("data/world.pak", CompressibleText(10000));
        ASSERT_EQ(fixture.Publish().status, kPublished) << c.label;
        fixture.Put("readme.txt", "a change that must not be published");
        const auto before = fixture.ServerFiles();
        c.spoil(fixture);

        const PublisherRun run = fixture.Publish(c.options);

        EXPECT_EQ(run.status, kRefused) << c.label << ": " << run.err;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << c.label << ": " << run.err;
        EXPECT_EQ(fixture.ServerFiles(), before) << c.label;
    }
}

TEST_F(Publisher, ListsEveryRefusedFileAtOnceAndCreatesNoServerFolder) {
    Put(kLobby, "#!/bin/sh\n");
    Put("a:1.txt", "x");
    Put("b?.txt", "x");
    const PublisherRun run = Publish();
    EXPECT_EQ(run.status, kRefused);
    EXPECT_NE(run.err.find("a:1.txt"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("b?.txt"), std::string::npos) << run.err;
    EXPECT_FALSE(PathExists(Server()));
}

// Windows folds the case of folder names as well: files of one folder spelled two
// ways land beside each other there, each under its own name.
TEST_F(Publisher, PublishesFilesWhoseFoldersDifferOnlyInCase) {
    Put(kLobby, "#!/bin/sh\n");
    Put("Data/a.txt", "a");
    Put("data/b.txt", "b");
    const PublisherRun run = Publish();
    EXPECT_EQ(run.status, kPublished) << run.err;
}

TEST_F(Publisher, RefusesAnUnreadableFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    Put(kLobby, "#!/bin/sh\n");
    Put("secret.dat", "x");
    fs::permissions(ReleaseFile("secret.dat"), fs::perms::none);
    const PublisherRun run = Publish();
    EXPECT_EQ(run.status, kRefused);
    EXPECT_NE(run.err.find("secret.dat"), std::string::npos) << run.err;
    EXPECT_FALSE(PathExists(Server()));
}

TEST_F(Publisher, RefusesAServerFolderItDidNotWrite) {
    const struct {
        const char* label;
        std::string server;
    } cases[] = {
        {"a folder of someone else's files", "foreign"},
        {"the release itself", "release"},
        {"a folder inside the release", "release/www"},
    };
    PutFirstRelease();
    fs::create_directories(Server() + "/../foreign");
    WriteFileBytes(Server() + "/../foreign/photo.jpg", "mine");
    for (const auto& c : cases) {
        const std::string server = fs::path(Server()).parent_path() / c.server;
        std::ostringstream out, err;
        const int status = RunPublisher({Release(), server}, {out, err, false});
        EXPECT_EQ(status, kRefused) << c.label << ": " << err.str();
        EXPECT_FALSE(PathExists(server + "/update.xml")) << c.label;
    }
    EXPECT_EQ(ReadFileBytes(Server() + "/../foreign/photo.jpg"), "mine");
}

}  // namespace
