// The real program built to trust a release key: it installs what that key
// signed, whichever tool signed it, and nothing else. A refused release leaves
// the program folder exactly as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include "signing/minisign_secret_key.h"
#include "signing/minisign_signer.h"
#include "signing/sha256_digest.h"
#include "tests/e2e/installation.h"
#include "tests/support/signing_key_pair.h"

namespace {

using namespace std::chrono_literals;

// Bounds each wait separately rather than a whole run: RunToLobby may wait this long for the exit
// and as long again for the lobby.
constexpr auto kRunBound = 60s;

// Throws instead of asserting, because gtest's fatal assertions need a function that returns void;
// the exception still fails the running test.
MinisignSecretKey ReleaseKey() {
    const auto key = ParseMinisignSecretKey(ReadFileBytes(VELTRIN_TEST_RELEASE_KEY));
    if (!key) throw std::runtime_error("the tests' release key does not parse");
    return *key;
}

// Signs the bytes update.xml has on the server at this moment, so it has to come after Publish.
// Publishing again or touching the manifest afterwards leaves a signature that no longer matches.
void SignWith(const Installation& installation, const MinisignSecretKey& key) {
    const std::string manifest = ReadFileBytes(installation.ServerFile("update.xml"));
    WriteFileBytes(installation.ServerFile("update.xml.minisig"),
                   MinisignSign(key, manifest, "timestamp:1\tfile:update.xml\thashed"));
}

void SignWithOurSigner(const Installation& installation) { SignWith(installation, ReleaseKey()); }

// Uses the same key file as ReleaseKey, so both signers answer to one public key. With stdin at
// /dev/null a prompt gets end of file instead of hanging the test. minisign writes its signature
// beside the manifest as update.xml.minisig, the name SignWith uses too.
void SignWithStockTool(const Installation& installation) {
    const std::string command = std::string("minisign -S -s ") + VELTRIN_TEST_RELEASE_KEY +
                                " -m '" + installation.ServerFile("update.xml") +
                                "' </dev/null >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Every file under folder with the hash of its content (the updater's own copy
// is too large to show in a failure), but the support log, which every run adds to.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        // The prefix also covers the turned-over log, veltrin.log.1.
        if (!entry.is_regular_file() || entry.path().filename().string().starts_with("veltrin.log"))
            continue;
        const std::string content = ReadFileBytes(entry.path().string());
        files[entry.path().lexically_relative(folder).string()] =
            Sha256Hex(reinterpret_cast<const uint8_t*>(content.data()), content.size());
    }
    return files;
}

// The same without the verified manifest's working copy, which is the run's own.
std::map<std::string, std::string> FilesAndLedger(const Installation& installation) {
    auto files = Snapshot(installation.ProgramFolder());
    files.erase("updateserver.xml");
    return files;
}

// Brings its own leading space, as it is an attribute to stand after other text: 5 gives '
// serial="5"'.
std::string Serial(int serial) { return " serial=\"" + std::to_string(serial) + "\""; }

const std::map<std::string, PublishedFile> kFirstRelease = {
    {"QuilloGameCenter.dll", {std::string(30000, 'q'), "1", true}},
    {"data/map.dat", {"the first map", "1"}},
    {"data/old.dat", {"withdrawn by the next release", "1"}},
};

// Against the first release this has one file unchanged, one changed and one withdrawn, so an
// update has to keep, replace and delete.
std::map<std::string, PublishedFile> SecondRelease() {
    auto files = kFirstRelease;
    files["data/map.dat"] = {"the second map", "2"};
    files.erase("data/old.dat");
    return files;
}

// Each test gets a fresh installation, but the cases looped over inside a test share it: what one
// case installs or records is the next one's starting point.
class SignedReleaseRun : public testing::Test {
protected:
    void SetUp() override {
        if (!HaveDisplay()) GTEST_SKIP() << "no X display to show the window on";
        installation.AddLobby();
    }

    void RunToLobby() {
        UpdaterProcess updater(installation);
        EXPECT_TRUE(updater.WaitForExit(kRunBound)) << "the updater did not end by itself";
        EXPECT_TRUE(installation.WaitForLobbyArguments(kRunBound)) << "the lobby was not started";
        // Removed so that a later run in the same test cannot pass on the file this run's lobby
        // left.
        std::remove((installation.ProgramFile("QuilloGameCenter.exe") + ".args").c_str());
    }

    // Runs the updater until it shows a message, then ends it there.
    void RunToMessage() {
        UpdaterProcess updater(installation);
        // Not a fatal assertion, so that the updater is killed even when no window came.
        EXPECT_TRUE(WaitForWindow(updater.Pid(), "veltrin", kRunBound)) << "no message appeared";
        updater.Kill();
    }

    // Serial 5 leaves room on both sides: the tests publish 6 as a newer release and 4 as an older
    // one.
    void InstallFirstRelease() {
        installation.Publish(kFirstRelease, Serial(5), ItemHashes::Listed);
        SignWithOurSigner(installation);
        RunToLobby();
        ASSERT_EQ(ReadFileBytes(installation.ProgramFile("data/map.dat")), "the first map");
    }

    // Names the binary that trusts the release key, where other tests take the default one.
    Installation installation{VELTRIN_SIGNED_BINARY};
};

TEST_F(SignedReleaseRun, InstallsWhatTheKeySignedWithEitherSigner) {
    struct Case {
        const char* signer;
        std::function<void(const Installation&)> sign;
    };
    const Case cases[] = {{"our signer", SignWithOurSigner}, {"minisign -S", SignWithStockTool}};
    int serial = 1;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.signer);
        // Serial 1 installs the first release with our signer; serial 2 then updates that same
        // folder with the stock tool's signature. The serial is raised only in the Publish call
        // below, after this choice.
        const auto files = serial == 1 ? kFirstRelease : SecondRelease();
        const std::string manifest =
            installation.Publish(files, Serial(serial++), ItemHashes::Listed);
        WriteFileBytes(installation.ServerFile("unlisted.dat"), "served but never listed");
        test.sign(installation);

        RunToLobby();

        for (const auto& [name, file] : files)
            EXPECT_EQ(ReadFileBytes(installation.ProgramFile(name)), file.content) << name;
        EXPECT_EQ(ReadFileBytes(installation.ProgramFile("update.xml")), manifest);
        EXPECT_FALSE(PathExists(installation.ProgramFile("unlisted.dat")));
        for (const auto& request : installation.server.Requests())
            EXPECT_EQ(request.path.find("unlisted"), std::string::npos);
    }
    // Checked after the loop, since the first pass installs this file and only the second
    // withdraws it.
    EXPECT_FALSE(PathExists(installation.ProgramFile("data/old.dat")));
}

TEST_F(SignedReleaseRun, AReleaseTheKeyDoesNotVouchForChangesNothing) {
    InstallFirstRelease();
    struct Case {
        const char* name;
        std::function<void(Installation&)> publish;
    };
    const Case cases[] = {
        {"unsigned",
         [](Installation& target) {
             // This manifest is never signed; a signature still on the server could only be for an
             // earlier one.
             target.Publish(SecondRelease(), Serial(6), ItemHashes::Listed);
         }},
        {"changed after signing",
         [](Installation& target) {
             target.Publish(SecondRelease(), Serial(6), ItemHashes::Listed);
             SignWithOurSigner(target);
             const std::string path = target.ServerFile("update.xml");
             // A trailing space leaves the XML's meaning alone but changes the signed bytes.
             WriteFileBytes(path, ReadFileBytes(path) + " ");
         }},
        {"signed by another key",
         [](Installation& target) {
             target.Publish(SecondRelease(), Serial(6), ItemHashes::Listed);
             // A well-formed signature over the right bytes, from a key pair made on the spot.
             SignWith(target, MakeSigningKeyPair().secret);
         }},
        {"an older release",
         [](Installation& target) {
             // Properly signed, so only the serial, 4 against the installed 5, can get it refused.
             target.Publish(SecondRelease(), Serial(4), ItemHashes::Listed);
             SignWithOurSigner(target);
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto before = Snapshot(installation.ProgramFolder());
        test.publish(installation);

        RunToMessage();

        // The whole snapshot is compared, update.serial and updateserver.xml included: a refused
        // manifest may neither raise the serial nor leave a working copy.
        EXPECT_EQ(Snapshot(installation.ProgramFolder()), before);
    }
}

TEST_F(SignedReleaseRun, APayloadOtherThanTheOneSignedForIsNeverInstalled) {
    InstallFirstRelease();
    struct Case {
        const char* name;
        std::function<std::string(std::string)> tamper;
    };
    // Starting from the 14 bytes of "the second map", the cases serve 14, 15 and 13 bytes. The
    // first keeps the length, turning the 's' at index 4 into 'r', so a size check alone would
    // miss it.
    const Case cases[] = {
        {"a bit flipped",
         [](std::string bytes) {
             bytes[4] = static_cast<char>(bytes[4] ^ 1);
             return bytes;
         }},
        {"one byte more", [](std::string bytes) { return bytes + "!"; }},
        {"one byte fewer", [](std::string bytes) { return bytes.substr(1); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto before = FilesAndLedger(installation);
        // Keeps data/old.dat listed, unlike SecondRelease, so no withdrawal can alter the folder
        // and the comparison below stays exact.
        auto files = kFirstRelease;
        files["data/map.dat"] = {"the second map", "2"};
        // Every case publishes serial 6, so from the second on it equals the recorded one: an
        // equal serial must not count as older.
        installation.Publish(files, Serial(6), ItemHashes::Listed);
        SignWithOurSigner(installation);
        const std::string payload = installation.ServerFile("data/map.dat");
        // Done after signing: manifest and signature stay valid, and only the payload differs from
        // what was listed.
        WriteFileBytes(payload, test.tamper(ReadFileBytes(payload)));

        RunToMessage();

        auto after = FilesAndLedger(installation);
        // The release's signature verified: from now on no older one is taken.
        EXPECT_EQ(ReadFileBytes(installation.ProgramFile("update.serial")), "6\n");
        // Left out on both sides because the first case moves it from the first release's serial
        // to 6; every other file must be as before.
        after.erase("update.serial");
        auto expected = before;
        expected.erase("update.serial");
        EXPECT_EQ(after, expected);
    }
}

}  // namespace
