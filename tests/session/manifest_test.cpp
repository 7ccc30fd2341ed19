// How a manifest is compared with the ledger: what is fetched, in which order,
// what is deleted, and what the user is told.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tests/session/session_fixture.h"
#include "tests/support/test_name.h"

namespace {

// Builds manifests and ledgers as XML text, feeds them to an update run in a temporary program
// folder, and checks the requests, totals, messages and files that result. The large tables run
// through one parameterised test that lays out the folder, processes the manifest and compares;
// smaller tests cover size parsing, the starting ledger, paths outside the folder and answers that
// are no release. The last tests call the element nesting counter directly on text. Files and the
// old ledger have to be written before the manifest is processed, because the comparison takes
// place during that call.
struct Item {
    std::string name;
    // Without a value the attribute is left out of the XML altogether, which is a different case
    // from an empty one. The initialisers give version before size, although the XML has them the
    // other way round.
    std::optional<std::string> version;
    std::optional<std::string> size;
};

// Values go in unescaped, so a name must not hold quotes or ampersands. The root attributes are
// appended straight after the tag name and therefore have to begin with a space.
std::string Document(const std::vector<Item>& items, const std::string& rootAttributes = "") {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root" + rootAttributes + ">\n";
    for (const Item& item : items) {
        xml += "  <item name=\"" + item.name + "\"";
        if (item.size) xml += " size=\"" + *item.size + "\"";
        if (item.version) xml += " version=\"" + *item.version + "\"";
        xml += "/>\n";
    }
    return xml + "</root>\n";
}

struct ManifestCase {
    const char* label;
    // No value means that no update.xml is written, as on a first run; an empty list would write a
    // ledger without items.
    std::optional<std::vector<Item>> ledger;
    std::vector<Item> manifest;
    // Created with the content "old" before the run. An item whose version matches the ledger is
    // still fetched if its file is not listed here.
    std::vector<std::string> existingFiles;
    // Names come without their folder: DATA/x.bin is expected as x.bin. Requests go out from the
    // last queued item to the first.
    std::vector<std::string> expectedOrder;
    // The sum over the queued items only: with a.dat listed twice at sizes 10 and 99, the second
    // is refused and the total stays 10.
    uint64_t expectedBytesTotal;
    std::vector<std::string> expectedMessages;
    // Checked only against existingFiles, so a name that is missing there is never looked at.
    std::vector<std::string> expectedDeleted;
};

// Expected wherever nothing has to be fetched: the run then ends at once and tries to start the
// lobby, which the test folder does not hold.
const char kLobbyMissing[] = "启动大厅失败，错误码为(2)";

// Versions are compared as text, so 1.0 and 1.00 differ and the file is fetched. Names are
// compared by the file they end up as: b.bin.zlib and b.bin are one file, as are a.dat and
// ./a.dat, so four items give two requests, 10 + 20 = 30 bytes and two duplicate messages. The
// same rule keeps data/x.bin from being deleted when the ledger knows it as data\x.bin.zlib.
const ManifestCase kCases[] = {
    {"first run fetches everything, last item first",
     std::nullopt,
     {{"a.dat", "1", "10"}, {"b.dat", "1", "20"}, {"c.dat", "1", "30"}},
     {},
     {"c.dat", "b.dat", "a.dat"},
     60,
     {},
     {}},
    {"everything current ends the run at once",
     std::vector<Item>{{"a.dat", "1", "10"}, {"b.dat", "2", "20"}},
     {{"a.dat", "1", "10"}, {"b.dat", "2", "20"}},
     {"a.dat", "b.dat"},
     {},
     0,
     {kLobbyMissing},
     {}},
    {"a file deleted by hand is fetched again",
     std::vector<Item>{{"a.dat", "1", "10"}, {"b.dat", "1", "20"}},
     {{"a.dat", "1", "10"}, {"b.dat", "1", "20"}},
     {"b.dat"},
     {"a.dat"},
     10,
     {},
     {}},
    {"a withdrawn item's file is deleted",
     std::vector<Item>{{"a.dat", "1"}, {"old.dat", "1"}},
     {{"a.dat", "1"}},
     {"a.dat", "old.dat"},
     {},
     0,
     {kLobbyMissing},
     {"old.dat"}},
    {"an item without version is neither fetched nor kept",
     std::vector<Item>{{"a.dat", "1"}, {"b.dat", "1"}},
     {{"a.dat", "1"}, {"b.dat", std::nullopt, "5"}},
     {"a.dat", "b.dat"},
     {},
     0,
     {kLobbyMissing},
     {"b.dat"}},
    {"versions differing only in form are different",
     std::vector<Item>{{"a.dat", "1.0"}},
     {{"a.dat", "1.00", "7"}},
     {"a.dat"},
     {"a.dat"},
     7,
     {},
     {}},
    {"the same name twice with the file absent is reported and queued once",
     std::nullopt,
     {{"a.dat", "1", "10"}, {"a.dat", "2", "99"}},
     {},
     {"a.dat"},
     10,
     {"出现了相同的HASH值。"},
     {}},
    {"the same name twice with the file present: the second compares equal",
     std::vector<Item>{{"a.dat", "0"}},
     {{"a.dat", "1", "10"}, {"a.dat", "1", "10"}},
     {"a.dat"},
     {"a.dat"},
     10,
     {},
     {}},
    {"a name holding .zlib in the middle is checked under its own name",
     std::vector<Item>{{"a.zlib.dat", "1"}},
     {{"a.zlib.dat", "1"}},
     {"a.zlib.dat"},
     {},
     0,
     {kLobbyMissing},
     {}},
    {"a withdrawn compressed item deletes the installed file",
     std::vector<Item>{{"data\\x.bin.zlib", "1"}, {"y.zlib.dat", "1"}, {"keep.dat", "1"}},
     {{"keep.dat", "1"}},
     {"data/x.bin", "data/x.bin.zlib.keep", "y", "y.zlib.dat", "keep.dat"},
     {},
     0,
     {kLobbyMissing},
     {"data/x.bin", "y.zlib.dat"}},
    {"the updater's own files are neither fetched nor withdrawn",
     std::vector<Item>{{"update.lock", "1"}, {"update.serial", "1"}, {"a.dat", "1"}},
     {{"a.dat", "2", "4"}, {"update.lock", "2", "1"}, {"update.xml.minisig", "1", "1"}},
     {"update.lock", "update.serial", "a.dat"},
     {"a.dat"},
     4,
     {},
     {}},
    {"names that resolve to the updater's own files are neither fetched nor withdrawn",
     std::vector<Item>{{"./update.serial", "1"}, {"update.lock.zlib", "1"}, {"a.dat", "1"}},
     {{"a.dat", "2", "4"},
      {"./update.lock", "2", "1"},
      {"update.serial.zlib", "2", "1"},
      {".//update.xml", "1", "1"},
      {"updateserver.xml", "1", "1"},
      {"update.xml.zlib", "1", "1"},
      {"update.xml.minisig.zlib", "1", "1"}},
     {"update.lock", "update.serial", "a.dat"},
     {"a.dat"},
     4,
     {},
     {}},
    {"the support log's two halves are neither fetched nor withdrawn",
     std::vector<Item>{{"veltrin.log", "1"}, {"veltrin.log.1", "1"}, {"a.dat", "1"}},
     {{"a.dat", "2", "4"}, {"./veltrin.log", "2", "1"}, {"veltrin.log.1.zlib", "2", "1"}},
     {"veltrin.log.1", "a.dat"},
     {"a.dat"},
     4,
     {},
     {}},
    {"two spellings of one file are one item listed twice",
     std::nullopt,
     {{"a.dat", "1", "10"}, {"./a.dat", "2", "99"}, {"b.bin.zlib", "1", "20"}, {"b.bin", "1", "5"}},
     {},
     {"b.bin.zlib", "a.dat"},
     30,
     {"出现了相同的HASH值。", "出现了相同的HASH值。"},
     {}},
    {"a file the release lists under another spelling is not withdrawn",
     std::vector<Item>{{"data\\x.bin.zlib", "1"}, {"./y.dat", "1"}},
     {{"data/x.bin", "1", "6"}, {"y.dat", "2", "7"}},
     {"data/x.bin", "y.dat"},
     {"y.dat"},
     7,
     {},
     {}},
    {"a placeholder matches a version that is literally 0",
     std::vector<Item>{{"a.dat", "0", "0"}},
     {{"a.dat", "0", "3"}},
     {"a.dat"},
     {},
     0,
     {kLobbyMissing},
     {}},
    {"a missing size counts as nothing",
     std::nullopt,
     {{"a.dat", "1"}, {"b.dat", "1", "junk"}, {"c.dat", "1", "12"}},
     {},
     {"c.dat", "b.dat", "a.dat"},
     12,
     {},
     {}},
    {"names that leave the program folder are ignored",
     std::nullopt,
     {{"..\\evil.dat", "1", "1"},
      {"/abs.dat", "1", "1"},
      {"c:x.dat", "1", "1"},
      {"ok.dat", "1", "4"}},
     {},
     {"ok.dat"},
     4,
     {},
     {}},
};

// Windows finds a file whatever the case of its name, drops trailing dots and
// spaces, and opens a device for CON, NUL, COM1 and the like.
#if defined(_WIN32)
const ManifestCase kWindowsCases[] = {
    {"the updater's own files in other spellings are neither fetched nor withdrawn",
     std::vector<Item>{{"UPDATE.SERIAL", "1"}, {"Update.Lock", "1"}, {"a.dat", "1"}},
     {{"a.dat", "2", "4"},
      {"UPDATE.SERIAL", "2", "1"},
      {"update.serial.", "2", "1"},
      {"update.serial ", "2", "1"},
      {"Update.Lock.zlib", "2", "1"},
      {"UpdateServer.XML", "1", "1"},
      {"UPDATE.XML", "1", "1"}},
     {"update.lock", "update.serial", "a.dat"},
     {"a.dat"},
     4,
     {},
     {}},
    {"names differing only in case are one item listed twice",
     std::nullopt,
     {{"Readme.txt", "1", "3"},
      {"readme.txt", "2", "9"},
      {"DATA/x.bin", "1", "5"},
      {"data/X.BIN.zlib", "1", "7"}},
     {},
     {"x.bin", "Readme.txt"},
     8,
     {"出现了相同的HASH值。", "出现了相同的HASH值。"},
     {}},
    {"a file the release lists in another case is not withdrawn",
     std::vector<Item>{{"Data/X.BIN", "1"}},
     {{"data/x.bin", "1", "6"}},
     {"data/x.bin"},
     {},
     0,
     {kLobbyMissing},
     {}},
    {"names Windows cannot keep are ignored",
     std::nullopt,
     {{"CON", "1", "1"},
      {"aux.txt", "1", "1"},
      {"data/NUL.dat", "1", "1"},
      {"com1.log", "1", "1"},
      {"LPT9", "1", "1"},
      {"readme.txt.", "1", "1"},
      {"readme.txt ", "1", "1"},
      {"docs./b.txt", "1", "1"},
      {"ok.dat", "1", "4"}},
     {},
     {"ok.dat"},
     4,
     {},
     {}},
};
#endif

class ManifestDecision : public testing::TestWithParam<ManifestCase> {};

TEST_P(ManifestDecision, QueuesDeletesAndReports) {
    const ManifestCase& c = GetParam();
    SessionFixture session;
    for (const std::string& file : c.existingFiles) WriteFileBytes(session.program / file, "old");
    // Left unwritten when the case has no ledger, because the run treats a missing file as a first
    // run.
    if (c.ledger) WriteFileBytes(session.program / "update.xml", Document(*c.ledger));

    session.ProcessManifestText(Document(c.manifest));

    // No download is answered in this test, so the requests show the decision alone, before
    // anything is installed.
    EXPECT_EQ(session.RequestOrder(), c.expectedOrder);
    EXPECT_EQ(session.run->Progress().bytesTotal, c.expectedBytesTotal);
    EXPECT_EQ(session.host.messages, c.expectedMessages);
    // A file that is to be replaced still counts as kept: its new content never arrives here, and
    // the old file has to stay until it does.
    for (const std::string& file : c.existingFiles) {
        bool deleted = std::find(c.expectedDeleted.begin(), c.expectedDeleted.end(), file) !=
                       c.expectedDeleted.end();
        EXPECT_EQ(PathExists(session.program / file), !deleted) << file;
    }
}

// GoogleTest takes only letters, digits and underscores in a test name and wants each name unique
// within the suite, whereas the labels are sentences with spaces and commas. Two labels that
// differ only in punctuation could therefore clash.
INSTANTIATE_TEST_SUITE_P(Cases, ManifestDecision, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ManifestCase>& param) {
                             return TestNameFromLabel(param.param.label);
                         });
#if defined(_WIN32)
// Runs the same test body over the Windows table; the separate prefix keeps its test names apart
// from those of the common cases.
INSTANTIATE_TEST_SUITE_P(Windows, ManifestDecision, testing::ValuesIn(kWindowsCases),
                         [](const testing::TestParamInfo<ManifestCase>& param) {
                             return TestNameFromLabel(param.param.label);
                         });
#endif

struct SizeCase {
    const char* text;
    uint64_t size;
};

// An item's size is read as "%lu" reads it, 64 bits wide everywhere; what is no
// size of a body counts as nothing.
TEST(Manifest, ReadsSizesAsUnsigned64BitDecimals) {
    // 4831838208 does not fit in 32 bits and must come through whole. The largest size accepted is
    // 9223372036854775807, the top of the signed 64-bit range; one more counts as 0, and so does a
    // number too long for 64 bits. Reading stops at the first character that is no digit, so 12abc
    // gives 12.
    const SizeCase cases[] = {
        {"12", 12},
        {"4831838208", 4831838208u},
        {"9223372036854775807", 9223372036854775807u},
        {" 12", 12},
        {"+12", 12},
        {"12abc", 12},
        {"-5", 0},
        {"9223372036854775808", 0},
        {"99999999999999999999", 0},
        {"junk", 0},
        {"", 0},
    };
    // Each text gets a fresh session, so the total holds this one file.
    for (const SizeCase& c : cases) {
        SessionFixture session;
        session.ProcessManifestText(Document({{"a.dat", "1", c.text}}));
        // Pending files are keyed by their full address. An item whose size counts as 0 is queued
        // all the same, otherwise at() would throw here.
        EXPECT_EQ(session.run->PendingFiles().at(session.FileUrl("a.dat")).size, c.size)
            << '"' << c.text << '"';
        EXPECT_EQ(session.run->Progress().bytesTotal, c.size) << '"' << c.text << '"';
    }
}

// The ledger is written while the manifest is processed, before any file has arrived. Its zeros
// stand for "not installed yet", so a run cut off at this point leaves every item to be fetched by
// the next one.
TEST(Manifest, FirstRunStartsTheLedgerWithPlaceholders) {
    SessionFixture session;
    session.ProcessManifestText(
        Document({{"a.dat", "7", "10"}, {"sub\\b.dat", "8", "20"}},
                 " name=\"Quillo\" filecount=\"2\" startexe=\"Lobby.exe\" extra=\"x\""));

    // Compared byte for byte, with the byte order mark and the indentation. The root's unknown
    // attribute is dropped, and the manifest's sizes 10 and 20 do not appear until the files are
    // installed.
    EXPECT_EQ(ReadFileBytes(session.program / "update.xml"),
              "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
              "<root name=\"Quillo\" filecount=\"2\" startexe=\"Lobby.exe\">\n"
              "    <item name=\"a.dat\" size=\"0\" version=\"0\" />\n"
              "    <item name=\"sub\\b.dat\" size=\"0\" version=\"0\" />\n"
              "</root>\n");
    EXPECT_EQ(session.run->LobbyExeName(), "Lobby.exe");
    const PendingFile& pending = session.run->PendingFiles().at(session.FileUrl("sub\\b.dat"));
    // The install path uses forward slashes, while the name keeps the manifest's own spelling.
    EXPECT_EQ(pending.installPath, session.program / "sub/b.dat");
    EXPECT_EQ(pending.name, "sub\\b.dat");
    EXPECT_EQ(pending.size, 20u);
}

// The ledger lists two items that the manifest no longer has, so both count as withdrawn and would
// normally lose their files. One climbs out with "..", the other starts at the root; both are
// aimed at the same file beside the program folder.
TEST(Manifest, NeverDeletesOutsideTheProgramFolder) {
    SessionFixture session;
    std::string folder = session.program.Path();
    // Drops the trailing slash, so that a suffix makes a sibling and not a file inside: /tmp/x/
    // becomes /tmp/x, the leaf is x and the outside file is /tmp/x.outside.
    folder.pop_back();
    const std::string leaf = folder.substr(folder.rfind('/') + 1);
    const std::string outside = folder + ".outside";
    WriteFileBytes(outside, "keep");
    WriteFileBytes(session.program / "update.xml",
                   Document({{"../" + leaf + ".outside", "1"}, {"/" + outside, "1"}}));

    session.ProcessManifestText(Document({{"a.dat", "1", "1"}}));

    EXPECT_TRUE(PathExists(outside));
    // The file lies beside the temporary folder and not in it, so the test removes it itself.
    std::remove(outside.c_str());
}

TEST(Manifest, KeepsTheSavedCopyOfTheManifest) {
    SessionFixture session;
    const std::string manifest = Document({{"a.dat", "1", "1"}});
    session.ProcessManifestText(manifest);
    // The copy has to match the received bytes exactly, unlike the ledger, which is written anew
    // in its own layout.
    EXPECT_EQ(ReadFileBytes(session.program / "updateserver.xml"), manifest);
}

// The manifest is read as TinyXML reads a file: up to its first NUL, with "\r\n"
// and a lone "\r" both ending a line, and nothing after the root counts.
TEST(Manifest, IsReadUpToItsFirstNulWhateverItsLineEnds) {
    struct Case {
        const char* label;
        // A string and not a character pointer, because one case carries a NUL in the middle and
        // the bytes behind it must reach the run.
        std::string body;
        std::vector<std::string> expectedOrder;
    };
    const std::string twoItems = Document({{"a.dat", "1", "1"}, {"b.dat", "1", "2"}});
    auto withLineEnds = [&](const std::string& ending) {
        std::string body;
        // Replaces every newline by the given ending and leaves all other characters alone, so the
        // variants differ in nothing else.
        for (char c : twoItems) body += c == '\n' ? ending : std::string(1, c);
        return body;
    };
    const Case cases[] = {
        {"CRLF line ends", withLineEnds("\r\n"), {"b.dat", "a.dat"}},
        {"CR line ends", withLineEnds("\r"), {"b.dat", "a.dat"}},
        {"a NUL ends the document",
         twoItems + std::string(1, '\0') + "<broken",
         {"b.dat", "a.dat"}},
        {"a broken UTF-8 sequence after the root", twoItems + "\xC4", {"b.dat", "a.dat"}},
    };
    for (const Case& c : cases) {
        SessionFixture session;
        session.ProcessManifestText(c.body);
        // A message would mean that the body was refused, even if the order below happened to
        // match.
        EXPECT_TRUE(session.host.messages.empty()) << c.label;
        EXPECT_EQ(session.RequestOrder(), c.expectedOrder) << c.label;
    }
}

// The three values climb out of the folder, start at the root and name a drive. The rest of the
// manifest stays usable; only the program name falls back to the default.
TEST(Manifest, StartExeOutsideTheProgramFolderKeepsTheDefault) {
    for (const char* startExe : {"../x.exe", "/usr/bin/x", "c:\\x.exe"}) {
        SessionFixture session;
        session.ProcessManifestText(
            Document({{"a.dat", "1", "1"}}, std::string(" startexe=\"") + startExe + "\""));
        EXPECT_EQ(session.run->LobbyExeName(), "QuilloGameCenter.exe") << startExe;
    }
}

struct UnusableManifest {
    // Used directly as the test name, hence the underscores in place of spaces.
    const char* label;
    std::string body;
    // An empty body is reported as a failed check for updates, every other body in the table as a
    // failed download of the update script.
    const char* message;
};

class UnusableManifestTest : public testing::TestWithParam<UnusableManifest> {};

TEST_P(UnusableManifestTest, StopsTheRunWithItsMessage) {
    const UnusableManifest& c = GetParam();
    SessionFixture session;
    session.ProcessManifestText(c.body);
    // Comparing the whole list also shows that the user is told once and not again by a later
    // stage.
    EXPECT_EQ(session.host.messages, std::vector<std::string>{c.message});
    EXPECT_TRUE(session.run->PendingFiles().empty());
    EXPECT_TRUE(session.fetcher.requested.empty());
    // An unusable answer must not start a ledger, since the placeholders in it would describe a
    // release that was never read.
    EXPECT_FALSE(PathExists(session.program / "update.xml"));
}

std::string Repeated(const std::string& text, int count) {
    std::string repeated;
    for (int i = 0; i < count; ++i) repeated += text;
    return repeated;
}

// All elements are opened before the first is closed, so the nesting equals the depth given. The
// optional text goes in front, unclosed if need be.
std::string DeeplyNested(int depth, const std::string& before = "") {
    std::string xml = before;
    for (int i = 0; i < depth; ++i) xml += "<n>";
    for (int i = 0; i < depth; ++i) xml += "</n>";
    return xml;
}

// Markup that the parser ends sooner than a reader honouring "?>" or quotes
// would: the elements behind it are real, and the parser recurses once for each.
std::string NestedBehindMarkup(const std::string& opening, int depth) {
    // The tail holds the closing quote that a reader honouring quotes would wait for. Such a
    // reader would take all the nested elements for part of the opening markup and count only the
    // root.
    return DeeplyNested(depth, "<?xml version=\"1.0\"?><root>" + opening) + "?\"--></root>";
}

// The parser recurses once per level, so 200000 levels could exhaust the stack; such a body has to
// be refused before it is parsed. In the last case a counter that went below zero would stand at
// -200000 after the stray end tags and climb back only to 0, hiding the nesting entirely.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableManifestTest,
    testing::Values(UnusableManifest{"empty", "", "下载检查更新文件出错，请检查网络状况然后重试"},
                    UnusableManifest{"not_xml", "<html><body>502 Bad Gateway",
                                     "更新脚本下载失败，请检查网络状况然后重试。"},
                    UnusableManifest{"nested_beyond_reason", DeeplyNested(200000),
                                     "更新脚本下载失败，请检查网络状况然后重试。"},
                    UnusableManifest{"nested_behind_a_processing_instruction",
                                     NestedBehindMarkup("<?pi >", 200000),
                                     "更新脚本下载失败，请检查网络状况然后重试。"},
                    UnusableManifest{"nested_behind_a_stray_quote",
                                     NestedBehindMarkup("<1 \">", 200000),
                                     "更新脚本下载失败，请检查网络状况然后重试。"},
                    UnusableManifest{"nested_after_end_tags_outside_the_root",
                                     Repeated("</n>", 200000) + DeeplyNested(200000),
                                     "更新脚本下载失败，请检查网络状况然后重试。"}),
    [](const testing::TestParamInfo<UnusableManifest>& param) { return param.param.label; });

// A well-formed answer that lists no usable file (a captive portal's page, an
// empty root, another server's XML) is no release: the installation stays whole.
TEST(Manifest, AnAnswerListingNoFileChangesNothing) {
    // The third body does list items, but one leaves the program folder and the other has no
    // version, so neither is usable.
    const std::string bodies[] = {
        "<html><body><form action=\"/login\"></form></body></html>",
        "<root name=\"Quillo\"></root>",
        "<root><item name=\"../x.dat\" version=\"1\"/><item name=\"a.dat\"/></root>",
    };
    for (const std::string& body : bodies) {
        SessionFixture session;
        // The ledger gives the run something to lose: none of the bodies offers a usable a.dat, so
        // an ordinary comparison would treat it as withdrawn and delete the file.
        const std::string ledger = Document({{"a.dat", "1", "3"}});
        WriteFileBytes(session.program / "update.xml", ledger);
        WriteFileBytes(session.program / "a.dat", "old");

        session.ProcessManifestText(body);

        EXPECT_EQ(session.host.messages,
                  std::vector<std::string>{"更新脚本下载失败，请检查网络状况然后重试。"})
            << body;
        EXPECT_EQ(session.run->State(), RunState::Stopped) << body;
        EXPECT_EQ(ReadFileBytes(session.program / "a.dat"), "old") << body;
        // Not even placeholders may be written, or the next run would take a.dat for a file that
        // is not installed.
        EXPECT_EQ(ReadFileBytes(session.program / "update.xml"), ledger) << body;
        EXPECT_TRUE(session.fetcher.requested.empty()) << body;
    }
}

TEST(ElementNesting, CountsElementsOnlyAndStepsOverMarkup) {
    // The two inner elements are siblings and share one level, so the depth is the root plus one.
    // The '>' inside the quoted value does not end its tag.
    EXPECT_EQ(ElementNestingDepth("<?xml version=\"1.0\"?><r><i a=\"x>y\"/><i></i></r>"), 1 + 1);
    // Tags inside a comment or a CDATA section are text and open nothing, which leaves the root
    // alone.
    EXPECT_EQ(ElementNestingDepth("<r><!-- <a><b><c> --><![CDATA[<d><e>]]></r>"), 1);
    EXPECT_EQ(ElementNestingDepth(DeeplyNested(300)), 300);
}

// Every construct ends where the parser ends it, so no element it opens is hidden.
TEST(ElementNesting, EndsEachConstructWhereTheParserDoes) {
    struct Case {
        const char* label;
        const char* text;
        int depth;
    };
    // The largest int stands for text the counter cannot follow. No depth limit can lie above it,
    // so a caller that compares the result with a limit needs no separate error path.
    constexpr int kUnfollowable = std::numeric_limits<int>::max();
    const Case cases[] = {
        {"a processing instruction ends at its first '>'", "<r><?pi <a>?><b><c>", 3},
        {"a stray '<' ends at its first '>', quotes or not", "<r>< \"><a><b>\"", 3},
        {"a doctype ends at its first '>'", "<!DOCTYPE r [<!ENTITY e \"<a>\">]><r><s>", 2},
        {"end tags outside every element close nothing", "</n></n></n><a><b>", 2},
        {"an element may start with any byte from 127 up", "<\xC3\xA9><\x7F>", 2},
        {"a declaration in any case", "<?XML version=\"1.0\" encoding='UTF-8' ?><r><s/></r>", 1},
        {"a declaration with nothing in it", "<?xml?><r></r>", 1},
        {"a declaration with '>' in a value cannot be followed", "<?xml version=\"1>0\"?><r/>",
         kUnfollowable},
        {"a declaration with an unquoted word cannot be followed",
         "<?xml a\"b version=\"1.0\"?><r/>", kUnfollowable},
        {"a declaration cut short cannot be followed", "<?xml version=\"1.0", kUnfollowable},
    };
    // The texts need not be well formed, since the deepest level counts even if its elements are
    // never closed. In the first case the instruction ends at the '>' of the a tag, which is
    // thereby swallowed, and r, b and c give 3.
    for (const Case& c : cases) EXPECT_EQ(ElementNestingDepth(c.text), c.depth) << c.label;
}

}  // namespace
