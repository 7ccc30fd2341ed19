// Our signatures and the minisign tool's are the same thing: each side checks
// what the other one signed, with keys the tool made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "signing/minisign_public_key.h"
#include "signing/minisign_secret_key.h"
#include "signing/minisign_signature.h"
#include "signing/minisign_signer.h"
#include "tests/support/temp_folder.h"

namespace {

// One item with fixed attributes is enough here, since these tests only compare the text byte for
// byte and never parse it as XML.
const std::string kManifest =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root name=\"Quillo\" serial=\"3\">\n"
    "<item name=\"a.dat\" size=\"1\" version=\"1\" "
    "sha256=\"ca978112ca1bbdcafac231b39a23dc4da786eff8"
    "147c4e72b3809a9e1c9b3db7\"/>\n</root>\n";

// Input comes from /dev/null, so a tool that asks for a password reads end of file instead of
// waiting at a terminal. The result is the raw value of std::system; the tests only compare it
// with 0.
int Shell(const std::string& command) { return std::system((command + " </dev/null").c_str()); }

// The base64 line of a ".pub" file: its second line.
std::string SecondLine(const std::string& text) {
    // Without any line break, find gives npos and adding 1 wraps to 0, so the first line is
    // returned. A missing final line break is harmless too, because substr stops at the end of the
    // text.
    const size_t start = text.find('\n') + 1;
    return text.substr(start, text.find('\n', start) - start);
}

class MinisignTool : public ::testing::Test {
protected:
    void SetUp() override {
        // -W makes a key without a password, which lets the later signing run unattended. The /
        // binds tighter than +, so each path is complete before it joins the command.
        ASSERT_EQ(Shell("minisign -G -W -p " + folder / "key.pub" + " -s " + folder / "key.key" +
                        " >/dev/null"),
                  0);
        WriteFileBytes(folder / "update.xml", kManifest);
    }

    TempFolder folder;
};

struct ToolSignature {
    const char* name;
    const char* options;  // how the tool signs
};

class SignedByTheTool : public MinisignTool, public ::testing::WithParamInterface<ToolSignature> {};

TEST_P(SignedByTheTool, Verifies) {
    // The tool writes its signature next to the message, as update.xml.minisig, which is the file
    // read back below.
    ASSERT_EQ(Shell("minisign -S " + std::string(GetParam().options) + " -s " + folder / "key.key" +
                    " -m " + folder / "update.xml" + " >/dev/null"),
              0);
    const auto key = ParseMinisignPublicKey(SecondLine(ReadFileBytes(folder / "key.pub")));
    ASSERT_TRUE(key);
    const std::string signature = ReadFileBytes(folder / "update.xml.minisig");

    EXPECT_TRUE(VerifyMinisignSignature(*key, kManifest, signature));
    // One added space shows that the acceptance above depends on the message and not only on a
    // well-formed signature.
    EXPECT_FALSE(VerifyMinisignSignature(*key, kManifest + " ", signature));
}

// The options go through a shell, so the comment with a space in it needs its own single quotes.
INSTANTIATE_TEST_SUITE_P(Kinds, SignedByTheTool,
                         ::testing::Values(ToolSignature{"Prehashed", ""},
                                           ToolSignature{"Legacy", "-l"},
                                           ToolSignature{"WithTrustedComment", "-t 'release 3'"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(MinisignTool, AcceptsWhatWeSignWithItsKey) {
    const auto secret = ParseMinisignSecretKey(ReadFileBytes(folder / "key.key"));
    ASSERT_TRUE(secret);
    // -V is given no signature path, so the file must have the message's name plus .minisig.
    WriteFileBytes(folder / "update.xml.minisig",
                   MinisignSign(*secret, kManifest, "timestamp:1\tfile:update.xml\tprehashed"));

    EXPECT_EQ(Shell("minisign -V -q -p " + folder / "key.pub" + " -m " + folder / "update.xml"), 0);

    // Only the message changes and the signature file stays, so the failure comes from the added
    // line break.
    WriteFileBytes(folder / "update.xml", kManifest + "\n");
    EXPECT_NE(Shell("minisign -V -q -p " + folder / "key.pub" + " -m " + folder / "update.xml" +
                    " 2>/dev/null"),
              0);
}

TEST_F(MinisignTool, AnEncryptedSecretKeyIsRefused) {
    // A key with a password holds its secret encrypted; the publisher cannot use it.
    const std::string protectedKey = folder / "protected.key";
    // The two lines answer the password prompt and its repetition. Shell cannot be used: its
    // </dev/null would apply to minisign and replace the pipe.
    const std::string command = "printf 'pw\\npw\\n' | minisign -G -p " + folder / "protected.pub" +
                                " -s " + protectedKey + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Makes sure the refusal below is about a key that was really written.
    ASSERT_TRUE(PathExists(protectedKey));

    EXPECT_FALSE(ParseMinisignSecretKey(ReadFileBytes(protectedKey)));
}

}  // namespace
