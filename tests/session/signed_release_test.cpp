// A run that trusts a key installs only what that key signed: the manifest's
// signature and serial are checked before anything in the program folder
// changes, and every payload must have the hash its item lists.
#include <dirent.h>
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/wait.h>
#endif

#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "signing/minisign_signer.h"
#include "signing/sha256_digest.h"
#include "tests/session/session_fixture.h"
#include "tests/support/signing_key_pair.h"
#include "tests/support/zlib_payload.h"

namespace {

const char kRefused[] = "更新脚本下载失败，请检查网络状况然后重试。";
// A file whose hash is checked is named when it cannot be had.
const char kBroken[] = "下载文件[a.dat]出错，请检查网络然后重试";

std::string Hash(const std::string& body) {
    return Sha256Hex(reinterpret_cast<const uint8_t*>(body.data()), body.size());
}

std::string Item(const std::string& name, const std::string& body, const std::string& version) {
    return "<item name=\"" + name + "\" size=\"" + std::to_string(body.size()) + "\" version=\"" +
           version + "\" sha256=\"" + Hash(body) + "\"/>\n";
}

std::string Manifest(int serial, const std::string& items) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root name=\"Quillo\" serial=\"" +
           std::to_string(serial) + "\">\n" + items + "</root>\n";
}

// Every file of the folder with its content, but the support log, which every
// run adds to.
std::map<std::string, std::string> Contents(const std::string& folder) {
    std::map<std::string, std::string> files;
    DIR* dir = opendir(folder.c_str());
    while (dirent* entry = dir ? readdir(dir) : nullptr) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && name != "veltrin.log")
            files[name] = ReadFileBytes(folder + name);
    }
    if (dir) closedir(dir);
    return files;
}

class SignedRelease : public ::testing::Test {
public:
    SignedRelease() : session(keys.publicKey) {}

    // Serves manifest with a signature by key.
    void ServeSigned(const std::string& manifest, const MinisignSecretKey& key) {
        session.Serve("update.xml", manifest);
        session.Serve("update.xml.minisig",
                      MinisignSign(key, manifest, "timestamp:1\tfile:update.xml\tprehashed"));
    }
    void ServeSigned(const std::string& manifest) { ServeSigned(manifest, keys.secret); }

    // Installs release 2 (a.dat "old", gone.dat) with the lobby, then starts the
    // next run afresh.
    void InstallFirstRelease() {
        session.InstallRecordingLobby();
        session.Serve("a.dat", "old");
        session.Serve("gone.dat", "withdrawn later");
        ServeSigned(
            Manifest(2, Item("a.dat", "old", "1") + Item("gone.dat", "withdrawn later", "1")));
        session.RunToEnd();
        ASSERT_TRUE(session.host.messages.empty());
        ASSERT_EQ(ReadFileBytes(session.program / "a.dat"), "old");
        // The lobby writes its file on its own time: wait for it before the
        // folder is compared.
        ASSERT_FALSE(session.LobbyArguments().empty());
        std::remove((session.program / "lobby-arguments").c_str());
        session.NextRun();
    }

    SigningKeyPair keys = MakeSigningKeyPair();
    SessionFixture session;
};

TEST_F(SignedRelease, InstallsAndRequestsTheSignatureRightAfterTheManifest) {
    session.InstallRecordingLobby();
    session.Serve("a.dat", "a");
    session.Serve("b.dat", "bb");
    const std::string manifest = Manifest(1, Item("a.dat", "a", "1") + Item("b.dat", "bb", "1"));
    ServeSigned(manifest);

    session.RunToEnd();

    EXPECT_TRUE(session.host.messages.empty());
    EXPECT_FALSE(session.LobbyArguments().empty());
    EXPECT_EQ(session.fetcher.requested,
              (std::vector<std::string>{session.FileUrl("update.xml"),
                                        session.FileUrl("update.xml.minisig"),
                                        session.FileUrl("b.dat"), session.FileUrl("a.dat")}));
    EXPECT_EQ(session.fetcher.expectedSha256[session.FileUrl("a.dat")], Hash("a"));
    EXPECT_EQ(ReadFileBytes(session.program / "b.dat"), "bb");
    EXPECT_EQ(ReadFileBytes(session.program / "update.xml"), manifest);
}

// Each case leaves a release installed, then serves something the key does not
// vouch for: the program folder must stay exactly as it was.
struct RefusedCase {
    const char* name;
    std::function<void(SignedRelease& test, const std::string& manifest)> serve;
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class RefusedManifest : public SignedRelease, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedManifest, ChangesNothing) {
    InstallFirstRelease();
    const auto before = Contents(session.program.Path());
    session.Serve("a.dat", "new");
    GetParam().serve(*this, Manifest(3, Item("a.dat", "new", "2")));

    session.RunToEnd();

    EXPECT_EQ(session.host.messages, std::vector<std::string>{kRefused});
    EXPECT_EQ(session.run->State(), RunState::Stopped);
    EXPECT_EQ(Contents(session.program.Path()), before);
    EXPECT_EQ(session.fetcher.requested.size(), 2u) << "a file was requested";
}

// minisign accepts blank lines after a signature; none that it makes comes near
// this size, and a run does not read one so large.
void ServeOversizedSignature(SignedRelease& test, const std::string& manifest) {
    test.ServeSigned(manifest);
    test.session.Serve("update.xml.minisig",
                       MinisignSign(test.keys.secret, manifest, "timestamp:1") +
                           std::string(UpdateRun::kSignatureSizeLimit, '\n'));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedManifest,
    ::testing::Values(RefusedCase{"Unsigned",
                                  [](SignedRelease& test, const std::string& m) {
                                      test.session.Serve("update.xml", m);
                                  }},
                      RefusedCase{"SignatureBreaksOff",
                                  [](SignedRelease& test, const std::string& m) {
                                      test.ServeSigned(m);
                                      test.session.Serve(
                                          "update.xml.minisig",
                                          ScriptedAnswer{.kind = ScriptedAnswer::Kind::BreaksAfter,
                                                         .body = "untrusted"});
                                  }},
                      RefusedCase{"SignedByAnotherKey",
                                  [](SignedRelease& test, const std::string& m) {
                                      test.ServeSigned(m, MakeSigningKeyPair().secret);
                                  }},
                      RefusedCase{"SignatureOfAnotherManifest",
                                  [](SignedRelease& test, const std::string& m) {
                                      test.ServeSigned(m + " ");
                                      test.session.Serve("update.xml", m);
                                  }},
                      RefusedCase{"SignatureOverItsSizeLimit", ServeOversizedSignature},
                      RefusedCase{"SignatureIsGarbage",
                                  [](SignedRelease& test, const std::string& m) {
                                      test.ServeSigned(m);
                                      test.session.Serve("update.xml.minisig", "not a signature\n");
                                  }},
                      RefusedCase{"OlderSerial",
                                  [](SignedRelease& test, const std::string& m) {
                                      std::string older = m;
                                      older.replace(older.find("serial=\"3\""), 10, "serial=\"1\"");
                                      test.ServeSigned(older);
                                  }},
                      RefusedCase{"NoSerial",
                                  [](SignedRelease& test, const std::string& m) {
                                      std::string bare = m;
                                      bare.erase(bare.find(" serial=\"3\""), 11);
                                      test.ServeSigned(bare);
                                  }}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(SignedRelease, TheSameSerialAgainIsAccepted) {
    InstallFirstRelease();
    session.Serve("a.dat", "old");
    session.Serve("gone.dat", "withdrawn later");
    ServeSigned(Manifest(2, Item("a.dat", "old", "1") + Item("gone.dat", "withdrawn later", "1")));

    session.RunToEnd();

    EXPECT_TRUE(session.host.messages.empty());
    EXPECT_FALSE(session.LobbyArguments().empty());
}

// A payload that is not the one the manifest hashed: whether the fetcher catches
// it as it arrives or lets it through, none of it is installed or recorded.
struct PayloadCase {
    const char* name;
    std::string served;
    bool fetcherChecks;
};

void PrintTo(const PayloadCase& c, std::ostream* out) { *out << c.name; }

class TamperedPayload : public SignedRelease, public ::testing::WithParamInterface<PayloadCase> {};

TEST_P(TamperedPayload, IsRefusedWithNothingOfItInstalled) {
    InstallFirstRelease();
    const std::string ledger = ReadFileBytes(session.program / "update.xml");
    session.fetcher.checksHashes = GetParam().fetcherChecks;
    session.Serve("a.dat", GetParam().served);
    ServeSigned(
        Manifest(3, Item("a.dat", "newer", "2") + Item("gone.dat", "withdrawn later", "1")));

    session.RunToEnd();

    EXPECT_EQ(session.host.messages, std::vector<std::string>{kBroken});
    EXPECT_EQ(ReadFileBytes(session.program / "a.dat"), "old");
    EXPECT_EQ(ReadFileBytes(session.program / "update.xml"), ledger);
    EXPECT_FALSE(PathExists(session.program / "lobby-arguments"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TamperedPayload,
    ::testing::Values(PayloadCase{"BitFlipped", "nexer", true},
                      PayloadCase{"OneByteMore", "newer!", true},
                      PayloadCase{"OneByteFewer", "newe", true},
                      PayloadCase{"BitFlippedPastTheFetcher", "nexer", false},
                      PayloadCase{"OneByteMorePastTheFetcher", "newer!", false},
                      PayloadCase{"OneByteFewerPastTheFetcher", "newe", false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(SignedRelease, AFileThatBreaksOffIsNamedAsThePlayerKnowsIt) {
    session.InstallRecordingLobby();
    const std::string payload = ZlibPayload("a compressed map");
    session.Serve("maps/b.dat.zlib",
                  ScriptedAnswer{.kind = ScriptedAnswer::Kind::BreaksAfter, .body = payload});
    ServeSigned(Manifest(1, Item("maps/b.dat.zlib", payload, "1")));

    session.RunToEnd();

    EXPECT_EQ(session.host.messages,
              std::vector<std::string>{"下载文件[maps/b.dat]出错，请检查网络然后重试"});
    EXPECT_FALSE(PathExists(session.program / "maps/b.dat"));
}

TEST_F(SignedRelease, AnItemWithoutAWellFormedHashIsNeverWritten) {
    session.InstallRecordingLobby();
    session.Serve("a.dat", "a");
    session.Serve("bare.dat", "bare");
    session.Serve("upper.dat", "upper");
    std::string upper = Item("upper.dat", "upper", "1");
    for (char& c : upper)
        if (c >= 'a' && c <= 'f' && upper.find("sha256") < static_cast<size_t>(&c - upper.data()))
            c = static_cast<char>(c - 'a' + 'A');
    ServeSigned(Manifest(1, Item("a.dat", "a", "1") +
                                "<item name=\"bare.dat\" size=\"4\" version=\"1\"/>\n" + upper));

    session.RunToEnd();

    EXPECT_TRUE(session.host.messages.empty());
    EXPECT_EQ(ReadFileBytes(session.program / "a.dat"), "a");
    EXPECT_FALSE(PathExists(session.program / "bare.dat"));
    EXPECT_FALSE(PathExists(session.program / "upper.dat"));
    EXPECT_EQ(session.RequestOrder(), (std::vector<std::string>{"update.xml.minisig", "a.dat"}));
}

// Once a release's signature verified, no older release is taken in that
// folder again, whatever became of the run that verified it or of the ledger.
struct FloorCase {
    const char* name;
    std::function<void(SignedRelease& test)> afterVerifiedRelease;
};

void PrintTo(const FloorCase& c, std::ostream* out) { *out << c.name; }

class SerialFloor : public SignedRelease, public ::testing::WithParamInterface<FloorCase> {};

TEST_P(SerialFloor, HoldsAgainstAnOlderRelease) {
    session.InstallRecordingLobby();
    session.Serve("a.dat", "seven");
    session.Serve("b.dat", ScriptedAnswer{.kind = ScriptedAnswer::Kind::FailsBeforeBody});
    ServeSigned(Manifest(7, Item("a.dat", "seven", "7") + Item("b.dat", "missed", "7")));
    session.RunToEnd();
    ASSERT_EQ(ReadFileBytes(session.program / "a.dat"), "seven");
    GetParam().afterVerifiedRelease(*this);
    session.NextRun();
    session.Serve("a.dat", "one");
    ServeSigned(Manifest(1, Item("a.dat", "one", "1")));

    session.RunToEnd();

    EXPECT_EQ(session.host.messages, std::vector<std::string>{kRefused});
    EXPECT_EQ(ReadFileBytes(session.program / "a.dat"), "seven");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SerialFloor,
    ::testing::Values(FloorCase{"AfterARunThatMissedAFile", [](SignedRelease&) {}},
                      FloorCase{"AfterTheLedgerWasDeleted",
                                [](SignedRelease& test) {
                                    std::remove((test.session.program / "update.xml").c_str());
                                }},
                      FloorCase{"AfterTheLedgerWasRewrittenWithoutASerial",
                                [](SignedRelease& test) {
                                    WriteFileBytes(
                                        test.session.program / "update.xml",
                                        "<root><item name=\"a.dat\" version=\"7\"/></root>");
                                }}),
    [](const auto& row) { return std::string(row.param.name); });

// An item whose name lands on the serial record is no file of the release: were
// it installed there, a release could set the floor as it liked, and an older
// release would be taken again once a run had missed a file.
struct RecordNameCase {
    const char* name;
    std::string itemName;
    std::string payload;
};

void PrintTo(const RecordNameCase& c, std::ostream* out) { *out << c.name; }

class SerialRecordName : public SignedRelease,
                         public ::testing::WithParamInterface<RecordNameCase> {};

TEST_P(SerialRecordName, CannotLowerTheFloor) {
    const RecordNameCase& c = GetParam();
    session.InstallRecordingLobby();
    session.Serve("a.dat", "five");
    session.Serve("b.dat", ScriptedAnswer{.kind = ScriptedAnswer::Kind::FailsBeforeBody});
    session.Serve(c.itemName, c.payload);
    ServeSigned(Manifest(5, Item("a.dat", "five", "5") + Item("b.dat", "missed", "5") +
                                Item(c.itemName, c.payload, "5")));
    session.RunToEnd();
    ASSERT_EQ(ReadFileBytes(session.program / "a.dat"), "five");
    EXPECT_EQ(ReadFileBytes(session.program / "update.serial"), "5\n");
    session.NextRun();
    session.Serve("a.dat", "three");
    ServeSigned(Manifest(3, Item("a.dat", "three", "3")));

    session.RunToEnd();

    EXPECT_EQ(session.host.messages, std::vector<std::string>{kRefused});
    EXPECT_EQ(ReadFileBytes(session.program / "a.dat"), "five");
}

INSTANTIATE_TEST_SUITE_P(
    Names, SerialRecordName,
    ::testing::Values(RecordNameCase{"BehindADotSegment", "./update.serial", "1\n"},
                      RecordNameCase{"Compressed", "update.serial.zlib", ZlibPayload("3\n")}),
    [](const auto& row) { return std::string(row.param.name); });

// Windows finds a file whatever the case of its name, and drops trailing dots
// and spaces.
#if defined(_WIN32)
INSTANTIATE_TEST_SUITE_P(
    WindowsNames, SerialRecordName,
    ::testing::Values(RecordNameCase{"InCapitals", "UPDATE.SERIAL", "1\n"},
                      RecordNameCase{"CompressedInMixedCase", "Update.Serial.zlib",
                                     ZlibPayload("1\n")},
                      RecordNameCase{"WithATrailingDot", "update.serial.", "1\n"},
                      RecordNameCase{"WithATrailingSpace", "update.serial ", "1\n"}),
    [](const auto& row) { return std::string(row.param.name); });
#endif

// An item at the signature's own address would be asked for while the
// signature's download is still being handled: it is no file of the release.
TEST_F(SignedRelease, ItemsAtTheRunsOwnAddressesAreNotFetched) {
    session.InstallRecordingLobby();
    session.Serve("a.dat", "a");
    const std::string signatureAsFile = "not a file of the release";
    ServeSigned(Manifest(1, Item("a.dat", "a", "1") +
                                Item("update.xml.minisig", signatureAsFile, "1") +
                                Item("update.xml", signatureAsFile, "1")));

    session.RunToEnd();

    EXPECT_TRUE(session.host.messages.empty());
    EXPECT_FALSE(session.LobbyArguments().empty());
    EXPECT_EQ(session.RequestOrder(), (std::vector<std::string>{"update.xml.minisig", "a.dat"}));
}

// valgrind watches Linux programs only.
#if !defined(_WIN32)
// The serial is read before the manifest is saved anywhere: whatever its last
// bytes announce, the reader must not step past the end of the text. The step
// happens inside the XML library, which only valgrind watches.
TEST(ReleaseSerialOf, NeverReadsPastTheEndOfTextCutWithinACharacter) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "valgrind cannot watch a sanitizer build";
#endif
    std::string output;
    FILE* pipe =
        popen("valgrind -q --error-exitcode=99 " VELTRIN_RELEASE_SERIAL_PROBE " 2>&1", "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, got);
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
}
#endif

}  // namespace
