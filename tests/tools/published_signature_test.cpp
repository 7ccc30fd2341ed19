// A release signed with --sign-key, checked by the minisign tool and by the
// updater's own check; keys that cannot sign; and the signature of an earlier
// release, which must not outlive it.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>

#include "signing/minisign_public_key.h"
#include "signing/minisign_signature.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/publisher_fixture.h"
#include "tests/tools/tool_keys.h"
#include "tools/publish/publisher.h"
#include "tools/publish/signing_key_file.h"

namespace {

constexpr char kLobby[] = "QuilloGameCenter.exe";

// Each test starts with a small release already in place and its own key pair. Publishing is left
// to the tests, since some begin with an unsigned release.
class PublishedSignature : public PublisherFixture, public testing::Test {
protected:
    PublishedSignature() {
        Put(kLobby, "#!/bin/sh\n");
        Put("data/world.pak", CompressibleText(100000));
    }

    PublisherRun PublishSigned() { return Publish({"--sign-key", keys.SecretFile()}); }

    // Whether the minisign tool accepts the served manifest's signature, given
    // the public key on its command line as the tool's own hint suggests.
    bool ToolVerifies() const {
        // The tool exits with 0 only when the signature matches. Its output is dropped, so a
        // missing file and a wrong signature look alike here.
        return Shell("minisign -V -q -P " + keys.PublicLine() + " -m " + ServerFile("update.xml") +
                     " >/dev/null 2>&1") == 0;
    }

    // Whether a build with the key would accept it.
    bool UpdaterVerifies() const {
        const auto key = ParseMinisignPublicKey(keys.PublicLine());
        // A missing signature counts as not verified, so the tests can ask without first checking
        // that the file exists.
        if (!key || !PathExists(ServerFile("update.xml.minisig"))) return false;
        return VerifyMinisignSignature(*key, ReadFileBytes(ServerFile("update.xml")),
                                       ReadFileBytes(ServerFile("update.xml.minisig")));
    }

    ToolKeys keys;
};

// Two signed releases in a row into the same server folder. The second has a new manifest, so the
// first signature would no longer match and a fresh one must take its place.
TEST_F(PublishedSignature, VerifiesWithTheToolAndTheUpdaterReleaseAfterRelease) {
    const PublisherRun first = PublishSigned();
    ASSERT_EQ(first.status, kPublished) << first.err;
    EXPECT_TRUE(ToolVerifies());
    EXPECT_TRUE(UpdaterVerifies());
    // The key as the operator knows it, from the comment of its ".pub" file.
    const std::string publicFile = ReadFileBytes(keys.PublicFile());
    // The first line of the public key file is a comment that ends with the key number, so the
    // text after its last space is what the publisher's summary must show.
    const std::string comment = publicFile.substr(0, publicFile.find('\n'));
    const std::string keyId = comment.substr(comment.rfind(' ') + 1);
    EXPECT_NE(first.out.find("Serial 1, signed by key " + keyId + " into update.xml.minisig."),
              std::string::npos)
        << first.out;

    Put("readme.txt", "a second release, whose sweep must spare the signature");
    const PublisherRun second = PublishSigned();
    ASSERT_EQ(second.status, kPublished) << second.err;
    EXPECT_TRUE(ToolVerifies());
    EXPECT_TRUE(UpdaterVerifies());

    // The signature is the manifest's, not any manifest's.
    WriteFileBytes(ServerFile("update.xml"), ReadFileBytes(ServerFile("update.xml")) + " ");
    // One space at the end leaves the manifest readable as XML but changes its bytes, and the
    // signature covers the bytes.
    EXPECT_FALSE(ToolVerifies());
    EXPECT_FALSE(UpdaterVerifies());
}

// The key number is written as minisign writes it in the ".pub" file's comment:
// the eight bytes little-endian, upper-case hex, without leading zeros.
TEST(SigningKeyNumber, ReadsAsInTheToolsPublicKeyFile) {
    // Read from the last byte to the first, 6E 8E ... DE 2B becomes 2BDEB17F37788E6E. In the
    // second case the last byte is 02, whose zero is dropped, leaving 15 digits; in the third only
    // the 1 remains.
    const struct {
        std::array<uint8_t, 8> keyId;
        const char* shown;
    } cases[] = {
        {{0x6E, 0x8E, 0x78, 0x37, 0x7F, 0xB1, 0xDE, 0x2B}, "2BDEB17F37788E6E"},
        {{0xBD, 0x1F, 0x2D, 0xCB, 0x42, 0x86, 0xCC, 0x02}, "2CC8642CB2D1FBD"},
        {{0x01, 0, 0, 0, 0, 0, 0, 0}, "1"},
    };
    for (const auto& c : cases) {
        MinisignSecretKey key;
        key.keyId = c.keyId;
        EXPECT_EQ(KeyIdText(key), c.shown);
    }
}

TEST_F(PublishedSignature, SignedByHandWithTheToolAfterAnUnsignedPublishVerifies) {
    ASSERT_EQ(Publish().status, kPublished);
    // The tool puts its signature beside the file it signs, as update.xml.minisig, which is where
    // UpdaterVerifies looks for it.
    ASSERT_EQ(Shell("cd " + Server() + " && minisign -S -s " + keys.SecretFile() +
                    " -m update.xml >/dev/null"),
              0);
    EXPECT_TRUE(UpdaterVerifies());
}

// What a second publish does to a server folder that already holds a signed release.
struct AfterSignedCase {
    const char* label;
    std::vector<std::string> options;  // "KEY" stands for the secret key file
    bool writes;                       // false: the server folder stays as it was
    bool signatureStays;
    std::string told;  // a line of the summary
};

TEST_F(PublishedSignature, OfAnEarlierReleaseGoesWithItAndADryRunTouchesNone) {
    // Every case publishes one signed release first, so the release under test is number 2, in a
    // dry run as well. The last text stops before the key number, and the second checks only the
    // end of the sentence.
    const AfterSignedCase cases[] = {
        {"an unsigned release",
         {},
         true,
         false,
         "Serial 2, unsigned; the earlier release's update.xml.minisig, which would not match, "
         "was deleted."},
        {"an unsigned release keeping old payloads", {"--keep-old"}, true, false, "was deleted."},
        {"an unsigned dry run",
         {"--dry-run"},
         false,
         true,
         "Serial 2, unsigned; the earlier release's update.xml.minisig, which would not match, "
         "would be deleted."},
        {"a signed dry run",
         {"--dry-run", "--sign-key", "KEY"},
         false,
         true,
         "Serial 2, would be signed by key "},
    };
    for (const AfterSignedCase& c : cases) {
        PublisherFixture fixture;
        fixture.Put(kLobby, "#!/bin/sh\n");
        // This release must be signed, or there would be no earlier signature to delete or to
        // spare.
        ASSERT_EQ(fixture.Publish({"--sign-key", keys.SecretFile()}).status, kPublished) << c.label;
        fixture.Put("readme.txt", "the next release");
        // Holds the first release only, although readme.txt is already in the release folder; a
        // dry run must leave exactly this.
        const auto before = fixture.ServerFiles();
        // The cases are const, so the placeholder is replaced by the real path in a copy.
        std::vector<std::string> options = c.options;
        for (std::string& option : options)
            if (option == "KEY") option = keys.SecretFile();

        const PublisherRun run = fixture.Publish(options);

        ASSERT_EQ(run.status, kPublished) << c.label << ": " << run.err;
        EXPECT_NE(run.out.find(c.told), std::string::npos) << c.label << ": " << run.out;
        EXPECT_EQ(PathExists(fixture.ServerFile("update.xml.minisig")), c.signatureStays)
            << c.label;
        // readme.txt is new in the second release, so finding it on the server proves that the
        // publish wrote. For a dry run the whole folder is compared instead.
        if (c.writes)
            EXPECT_TRUE(PathExists(fixture.ServerFile("readme.txt"))) << c.label;
        else
            EXPECT_EQ(fixture.ServerFiles(), before) << c.label;
    }
}

// A file that must be refused as a signing key, and the words that tell the operator why. The
// folder passed to keyFile must end with a slash, since file names are appended to it directly.
struct KeyCase {
    const char* label;
    // Makes the file given to --sign-key in folder, with the keys at hand.
    std::function<std::string(const std::string& folder, const ToolKeys& made)> keyFile;
    std::string reason;  // part of the refusal
};

// Each key is tried twice: against a server folder that does not exist yet, which must not be
// created, and against one that serves a release, which must not change.
TEST_F(PublishedSignature, AKeyThatCannotSignIsRefusedBeforeAnythingIsWritten) {
    const KeyCase cases[] = {
        {"a key with a password",
         [](const std::string& folder, const ToolKeys&) {
             // The password is given twice because the tool asks for it again to confirm it. The
             // key made this way is whole and valid, but encrypted.
             const std::string command = "printf 'pw\\npw\\n' | minisign -G -p " + folder +
                                         "locked.pub -s " + folder + "locked.key >/dev/null 2>&1";
             EXPECT_EQ(std::system(command.c_str()), 0);
             return folder + "locked.key";
         },
         "password"},
        {"the public key",
         [](const std::string&, const ToolKeys& made) { return made.PublicFile(); },
         "not a minisign secret key"},
        {"a key cut short",
         [](const std::string& folder, const ToolKeys& made) {
             const std::string text = ReadFileBytes(made.SecretFile());
             // Dropping the last 20 characters keeps the beginning of a real secret key file, so
             // the refusal has to come from the key data being too short.
             WriteFileBytes(folder + "short.key", text.substr(0, text.size() - 20));
             return folder + "short.key";
         },
         "not a minisign secret key"},
        {"a file that is not there",
         [](const std::string& folder, const ToolKeys&) { return folder + "missing.key"; },
         "No such file"},
        {"a folder", [](const std::string& folder, const ToolKeys&) { return folder; },
         "Is a directory"},
    };
    for (const KeyCase& c : cases) {
        PublisherFixture fixture;
        fixture.Put(kLobby, "#!/bin/sh\n");
        // The cases share the folder of the fixture's keys, so each file they make there needs a
        // name of its own.
        const std::string keyFile = c.keyFile(keys.Folder(), keys);

        const PublisherRun intoNothing = fixture.Publish({"--sign-key", keyFile});

        EXPECT_EQ(intoNothing.status, kRefused) << c.label << ": " << intoNothing.err;
        // The message must name the file as it was given, together with the reason, so that the
        // operator knows which path to correct.
        EXPECT_NE(intoNothing.err.find(keyFile), std::string::npos)
            << c.label << ": " << intoNothing.err;
        EXPECT_NE(intoNothing.err.find(c.reason), std::string::npos)
            << c.label << ": " << intoNothing.err;
        // Not even an empty folder may appear, so the key has to be checked before the server
        // folder is made.
        EXPECT_FALSE(PathExists(fixture.Server())) << c.label;

        // An unsigned release gives the second try something to damage, and the file added next
        // gives it something new to publish.
        ASSERT_EQ(fixture.Publish().status, kPublished) << c.label;
        fixture.Put("readme.txt", "a release that must not be published");
        const auto before = fixture.ServerFiles();
        EXPECT_EQ(fixture.Publish({"--sign-key", keyFile}).status, kRefused) << c.label;
        EXPECT_EQ(fixture.ServerFiles(), before) << c.label;
    }
}

}  // namespace
