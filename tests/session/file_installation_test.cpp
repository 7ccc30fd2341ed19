/*
 * Installs payloads into temporary folders and checks what is left on disk: content, permission
 * bits, stray files and the reported outcome. A payload goes through IncomingFile by way of the
 * Install helper; a target ending in .zlib is inflated and lands under the name without that
 * ending. To test a target in use, a helper process holds or runs it for as long as its owning
 * object lives, and the old file is then looked for under its .del name. The later tests call the
 * folder functions and MoveFileOver directly. Tests that lower a limit or give up root do so in a
 * child process, which hands its result back as text or as an exit status.
 */
#include "session/file_installation.h"

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_path.h"
#include "session/incoming_file.h"
#include "tests/platform/file_holder_process.h"
#if !defined(_WIN32)
#include "tests/support/file_size_limit.h"
#endif
#include "tests/support/temp_folder.h"
#include "tests/support/zlib_payload.h"

namespace {

// A base name that appears nowhere in a temporary folder's path.
const std::string kOtherProgram = "quillo-other";

// Mixed text that compresses, but not to nothing.
std::string SampleContent(size_t length, char seed = 'a') {
    std::string content;
    for (size_t i = 0; content.size() < length; ++i)
        content +=
            "line " + std::to_string(i * 7919 % 1000) + static_cast<char>(seed + i % 26) + '\n';
    content.resize(length);
    return content;
}

// A payload that arrives in one piece, as a body held in memory does.
WriteOutcome Install(const std::string& payload, const std::string& target,
                     const std::string& baseName = kOtherProgram) {
    // Finish closes the payload before Install puts it in place. The default base name matches no
    // target, so a test sees a self-update only if it passes the program's name.
    IncomingFile file(target);
    file.Append(reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
    file.Finish();
    return file.Install(baseName);
}

#if !defined(_WIN32)
// Masking with 0777 leaves the permission bits and drops the file type, setuid, setgid and sticky
// bits, so the result compares directly with a plain octal mode.
unsigned ModeOf(const std::string& path) {
    struct stat info;
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

unsigned CurrentUmask() {
    // The umask can be read through this call only by setting it, so it is set to 0 and put back
    // at once; it belongs to the whole process and would otherwise loosen the mode of files made
    // later.
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}
#endif

// Whether name is target<tick>.del, the tick a signed decimal number.
bool IsSetAsideNameOf(const std::string& name, const std::string& target) {
    const std::string suffix = ".del";
    // The name must be longer than target and suffix together, so at least one character is left
    // for the tick. That keeps the two from overlapping and makes tick[0] below valid.
    if (name.size() <= target.size() + suffix.size() || !name.starts_with(target) ||
        !name.ends_with(suffix))
        return false;
    // For target "core.dll", the name "core.dll-123.del" gives "-123" and then "123", which
    // passes. A lone "-" becomes empty and is refused, as is a tick with a letter in it.
    std::string tick = name.substr(target.size(), name.size() - target.size() - suffix.size());
    if (tick[0] == '-') tick.erase(0, 1);
    return !tick.empty() && tick.find_first_not_of("0123456789") == std::string::npos;
}

// The names in folder that look like target set aside.
std::vector<std::string> SetAsideFiles(const std::string& folder, const std::string& target) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (IsSetAsideNameOf(name, target)) found.push_back(name);
    }
    return found;
}

// A program running from path: a copy of sleep on Linux, of the file holder
// helper (holding a file of its own) on Windows.
class RunningProgram {
public:
    // The copy has to be on disk before the process starts from it, and a failed copy throws, so
    // no process is started then.
    explicit RunningProgram(const std::string& path)
#if defined(_WIN32)
        : m_copied(Copy(FileHolderHelperPath(), path)),
          m_process({path, "open", FileHolderHelperPath()}) {
        m_process.ReadLine();
    }
#else
        : m_copied(Copy("/bin/sleep", path)), m_process({path, "300"}) {
    }
#endif

private:
    // copy_file throws if the destination exists, so a caller must clear the path first. The
    // constant result serves only to let the copy run as a member initialiser.
    static bool Copy(const std::string& program, const std::string& path) {
        std::filesystem::copy_file(platform::PathFromUtf8(program), platform::PathFromUtf8(path));
        return true;
    }
    // Must stay declared before m_process: members are initialised in this order, and starting the
    // process first would find no program at the path.
    bool m_copied;
    ChildProcess m_process;
};

// Names make a failed comparison readable. The switch has no default, so compilers that warn about
// unhandled enumerators point here when a kind is added.
const char* KindName(WriteOutcome::Kind kind) {
    switch (kind) {
        case WriteOutcome::Kind::Written:
            return "Written";
        case WriteOutcome::Kind::Corrupt:
            return "Corrupt";
        case WriteOutcome::Kind::CannotOpen:
            return "CannotOpen";
        case WriteOutcome::Kind::WriteFailed:
            return "WriteFailed";
    }
    return "?";
}

}  // namespace

TEST(PayloadInstallation, CompressedPayloads) {
    const std::string content = SampleContent(4000);
    std::string damagedTrailer = ZlibPayload(content, 5000);
    // Flipping a bit in the last byte touches only the checksum: the data still inflates to the
    // full 4000 bytes, and the mismatch at the very end must be enough to refuse it.
    damagedTrailer.back() ^= 0x01;
    std::string cutShort = ZlibPayload(content, 5000);
    // Ten bytes are more than the four of the checksum, so the end of the compressed data is
    // missing as well.
    cutShort.resize(cutShort.size() - 10);
    // The declared length is an upper bound: 5000 for 4000 bytes is accepted and the file ends up
    // 4000 long, while 3999 is refused for one byte too many. The header takes four bytes, so one
    // case falls a byte short of it and the next has a header with no stream behind it; both give
    // the string's length explicitly because a zero byte would end a C string.
    struct Case {
        const char* name;
        std::string payload;
        bool written;
        std::string expected;
    } cases[] = {
        {"declared longer than the content", ZlibPayload(content, 5000), true, content},
        {"declared exactly", ZlibPayload(content, 4000), true, content},
        {"empty content", ZlibPayload("", 0), true, ""},
        {"content longer than declared", ZlibPayload(content, 3999), false, {}},
        {"damaged Adler-32 trailer", damagedTrailer, false, {}},
        {"stream cut short", cutShort, false, {}},
        {"shorter than the header", std::string("\x10\x00\x00", 3), false, {}},
        {"header only", std::string("\x10\x00\x00\x00", 4), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        // The old file stands under the name without .zlib, the one the payload is inflated to. A
        // refused payload must leave it untouched.
        WriteFileBytes(folder / "a.dat", "old content");

        WriteOutcome outcome = Install(c.payload, folder / "a.dat.zlib");

        EXPECT_STREQ(KindName(outcome.kind), c.written ? "Written" : "Corrupt");
        EXPECT_EQ(ReadFileBytes(folder / "a.dat"), c.written ? c.expected : "old content");
        // The compressed form must not stay behind under its own name, whether the payload was
        // accepted or refused.
        EXPECT_FALSE(PathExists(folder / "a.dat.zlib"));
        EXPECT_FALSE(outcome.selfUpdated);
    }
}

TEST(PayloadInstallation, OnlyTheExactZlibExtensionIsInflated) {
    const std::string payload = ZlibPayload(SampleContent(300), 300);
    // The ending is matched with its case and only at the very end of the name. In all of these
    // the bytes land unchanged, still compressed, under the full name.
    for (const char* name : {"a.dat.ZLIB", "a.dat.Zlib", "a.zlib.dat", "a.zlibx"}) {
        SCOPED_TRACE(name);
        TempFolder folder;
        WriteOutcome outcome = Install(payload, folder / name);
        EXPECT_STREQ(KindName(outcome.kind), "Written");
        EXPECT_EQ(ReadFileBytes(folder / name), payload);
    }
}

TEST(PayloadInstallation, PlainPayloadReplacesTheOldContent) {
    TempFolder folder;
    // The old file is far longer than the new one, so any tail left over from it would show in the
    // comparison. Nobody holds it, so it must be replaced without a .del file.
    WriteFileBytes(folder / "update.xml", SampleContent(10000));
    WriteOutcome outcome = Install("<root/>", folder / "update.xml");
    EXPECT_STREQ(KindName(outcome.kind), "Written");
    EXPECT_EQ(ReadFileBytes(folder / "update.xml"), "<root/>");
    EXPECT_TRUE(SetAsideFiles(folder.Path(), "update.xml").empty());
}
// Permission bits are Linux's; Windows files have none.
#if !defined(_WIN32)

TEST(PayloadInstallation, NewFilesAreExecutableWhenTheyStartLikeAProgram) {
    const unsigned mask = CurrentUmask();
    // The "\x7F" stands in a literal of its own because the E after it would otherwise be read as
    // another hex digit. The three-byte "\x7F" "EL" and the lone "#" are cut just short of a
    // program's start, so they must count as plain data.
    struct Case {
        const char* content;
        size_t length;
        bool compressed;
        unsigned mode;
    } cases[] = {
        {"#!/bin/sh\necho hi\n", 19, false, 0755},
        {"\x7F"
         "ELF\x02\x01\x01",
         7, false, 0755},
        {"\x7F"
         "ELF\x02\x01\x01",
         7, true, 0755},
        {"#!/bin/sh\n", 10, true, 0755},
        {"plain data", 10, false, 0644},
        {"\x7F"
         "EL",
         3, false, 0644},
        {"#", 1, false, 0644},
        {"", 0, false, 0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.content, c.length) + (c.compressed ? " (compressed)" : ""));
        TempFolder folder;
        std::string content(c.content, c.length);
        // In the compressed cases the payload itself does not start like a program; only the
        // inflated content does, so the mode must be decided from the latter.
        std::string payload = c.compressed ? ZlibPayload(content, c.length) : content;
        Install(payload, folder / (c.compressed ? "prog.zlib" : "prog"));
        // New files follow the umask: with 022 a program gets 0755, with 027 it gets 0750 and
        // plain data 0640.
        EXPECT_EQ(ModeOf(folder / "prog"), c.mode & ~mask);
        EXPECT_EQ(ReadFileBytes(folder / "prog"), content);
    }
}
#endif
// Permission bits are Linux's; Windows files have none.
#if !defined(_WIN32)

TEST(PayloadInstallation, ReplacedFileKeepsItsPermissions) {
    // The old mode wins over what the content looks like: a script replacing a 0640 file stays
    // non-executable, and plain data replacing a 0755 file stays executable. chmod ignores the
    // umask, so the exact mode is expected back.
    for (unsigned oldMode : {0600u, 0640u, 0755u, 0700u}) {
        for (const char* content : {"#!/bin/sh\n", "plain data"}) {
            SCOPED_TRACE(std::to_string(oldMode) + " " + content);
            TempFolder folder;
            WriteFileBytes(folder / "QuilloGameCenter", "old");
            chmod((folder / "QuilloGameCenter").c_str(), oldMode);
            Install(content, folder / "QuilloGameCenter");
            EXPECT_EQ(ModeOf(folder / "QuilloGameCenter"), oldMode);
            EXPECT_EQ(ReadFileBytes(folder / "QuilloGameCenter"), content);
        }
    }
}
#endif

// A target in use elsewhere is renamed to target<tick>.del, keeping its bytes, and
// the new content takes its name and its permission bits.
TEST(PayloadInstallation, TargetInUseIsSetAside) {
    using Holder = std::function<std::shared_ptr<void>(const std::string&)>;
    // hold returns a shared_ptr<void> so that different holder types fit one table; the pointer
    // made by make_shared still destroys the real object, which ends the hold.
    struct Case {
        const char* name;
        Holder hold;
        unsigned mode;
    } cases[] = {
        {"open in another process",
         [](const std::string& p) { return std::make_shared<FileHolder>("open", p); }, 0640},
        {"mapped by another process",
         [](const std::string& p) { return std::make_shared<FileHolder>("map", p); }, 0600},
        {"a running program",
         [](const std::string& p) {
             // The copy cannot go over an existing file, so the plain one is removed first. Its
             // mode goes with it, so the 0755 expected afterwards is that of the copied program.
             std::filesystem::remove(p);
             return std::make_shared<RunningProgram>(p);
         },
         0755},
    };
    for (const Case& c : cases) {
        for (bool compressed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (compressed ? ", compressed" : ", plain"));
            TempFolder folder;
            const std::string target = folder / "core.dll";
            WriteFileBytes(target, "old library bytes");
#if !defined(_WIN32)
            chmod(target.c_str(), c.mode);
#endif
            // The holder lives to the end of the iteration, so the target is in use during the
            // whole installation.
            std::shared_ptr<void> holder = c.hold(target);
            // Read only once the holder is in place, because the running-program case has swapped
            // the file's bytes by then.
            const std::string oldBytes = ReadFileBytes(target);
            const std::string content = "new library bytes";

            WriteOutcome outcome = Install(compressed ? ZlibPayload(content, 100) : content,
                                           target + (compressed ? ".zlib" : ""));

            EXPECT_STREQ(KindName(outcome.kind), "Written");
            EXPECT_EQ(ReadFileBytes(target), content);
#if !defined(_WIN32)
            EXPECT_EQ(ModeOf(target), c.mode);
#endif
            std::vector<std::string> setAside = SetAsideFiles(folder.Path(), "core.dll");
            // A fatal check, because the next line reads the first element.
            ASSERT_EQ(setAside.size(), 1u);
            EXPECT_EQ(ReadFileBytes(folder / setAside[0]), oldBytes);
            EXPECT_FALSE(outcome.selfUpdated);
        }
    }
}

TEST(PayloadInstallation, SelfUpdateIsSeenOnlyForACompressedSetAsideOfTheProgram) {
    // The first row meets all the conditions and each other row drops exactly one of them:
    // compression, the program's own name, or a running target that has to be set aside.
    struct Case {
        const char* name;
        bool running;
        bool compressed;
        std::string baseName;
        bool selfUpdated;
    } cases[] = {
        {"compressed, running, own name", true, true, "myupdater", true},
        {"plain, running, own name", true, false, "myupdater", false},
        {"compressed, running, other name", true, true, kOtherProgram, false},
        {"compressed, not running, own name", false, true, "myupdater", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string target = folder / "myupdater";
        // Declared outside the branch so that the program is still running when Install is called
        // and when the folder is checked.
        std::unique_ptr<RunningProgram> running;
        if (c.running)
            running = std::make_unique<RunningProgram>(target);
        else
            WriteFileBytes(target, "old");
        const std::string content = "#!/bin/sh\necho new\n";

        WriteOutcome outcome = Install(c.compressed ? ZlibPayload(content, 100) : content,
                                       target + (c.compressed ? ".zlib" : ""), c.baseName);

        EXPECT_STREQ(KindName(outcome.kind), "Written");
        EXPECT_EQ(outcome.selfUpdated, c.selfUpdated);
        EXPECT_EQ(ReadFileBytes(target), content);
        // Only a running target is set aside. The plain and other-name rows also leave one .del
        // file, which shows that setting aside alone does not count as a self-update.
        EXPECT_EQ(SetAsideFiles(folder.Path(), "myupdater").size(), c.running ? 1u : 0u);
    }
}

// Only the set-aside file's own name counts: an installation folder whose path
// holds the program's name does not make every set-aside a self-update.
TEST(PayloadInstallation, AFolderNamedLikeTheProgramIsNoSelfUpdate) {
    TempFolder folder;
    // The full path of the set-aside file contains "myupdater", while its own name starts with
    // "engine".
    std::filesystem::create_directories(folder / "myupdater games");
    const std::string target = folder / "myupdater games/engine";
    RunningProgram running(target);
    const std::string content = "#!/bin/sh\necho new\n";

    WriteOutcome outcome = Install(ZlibPayload(content, 100), target + ".zlib", "myupdater");

    EXPECT_STREQ(KindName(outcome.kind), "Written");
    EXPECT_FALSE(outcome.selfUpdated);
    EXPECT_EQ(ReadFileBytes(target), content);
}

TEST(PayloadInstallation, CreatesMissingFoldersWhateverTheSeparator) {
    TempFolder folder;
    // On Linux a backslash is an ordinary character in a name, so without translation this would
    // not produce the folders data/maps/level1. On every platform the mixed separators must lead
    // to the same file.
    WriteOutcome outcome =
        Install(ZlibPayload("deep", 4), folder.Path() + "data\\maps/level1\\tiles.bin.zlib");
    EXPECT_STREQ(KindName(outcome.kind), "Written");
    EXPECT_EQ(ReadFileBytes(folder / "data/maps/level1/tiles.bin"), "deep");
}
// Linux's name and path limits.
#if !defined(_WIN32)

TEST(PayloadInstallation, NamesBeyondTheSystemLimitsAreNotWritten) {
    TempFolder folder;
    // One character over the limit for a single name, in a folder that exists, so the name's
    // length is the only reason to fail.
    std::string longComponent(NAME_MAX + 1, 'n');
    // Each added level is 200 characters long, within the limit for one name, so here it is the
    // length of the whole path that is too great. The loop stops at the first length beyond
    // PATH_MAX.
    std::string longPath = folder.Path();
    while (longPath.size() <= PATH_MAX) longPath += std::string(200, 'p') + "/";
    for (const std::string& target : {folder / longComponent, longPath + "file.dat"}) {
        SCOPED_TRACE(target.size());
        WriteOutcome outcome = Install("content", target);
        EXPECT_STREQ(KindName(outcome.kind), "CannotOpen");
        // The failed file is reported with its full path exactly as it was given, and the reason
        // is the system's own text for the error.
        EXPECT_EQ(outcome.failedFile, target);
        EXPECT_EQ(outcome.errorText, std::strerror(ENAMETOOLONG));
    }
}
#endif

// The file size limit that stands in for a full disk is Linux's.
#if !defined(_WIN32)
// A write that stops halfway must be reported, with the file and the system's
// reason, never passed over; the file keeps its old content whole. The limit is
// set in a child so the test process keeps its own.
TEST(PayloadInstallation, WriteThatFailsMidwayIsReportedAndLeavesTheOldFile) {
    TempFolder folder;
    const std::string target = folder / "big.pak";
    WriteFileBytes(target, "old content");
    // The child's memory is its own, so the outcome comes back as one string with kind, file and
    // reason on separate lines. The content of 100000 bytes goes well past the limit of 4096, so
    // the write starts and then fails.
    const std::string text = RunWithFileSizeLimit(4096, [&] {
        std::string payload = ZlibPayload(SampleContent(100000), 100000);
        WriteOutcome outcome = Install(payload, target + ".zlib");
        return std::string(KindName(outcome.kind)) + "\n" + outcome.failedFile + "\n" +
               outcome.errorText;
    });

    // The file named is the final target, without the .zlib of the name that was passed in.
    EXPECT_EQ(text, "WriteFailed\n" + target + "\n" + std::strerror(EFBIG));
    EXPECT_EQ(ReadFileBytes(target), "old content");
    // One entry, the old big.pak, means that the partly written data was cleared away as well.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                            std::filesystem::directory_iterator()),
              1);
}
#endif

TEST(CreateDirectoryTree, Cases) {
    struct Case {
        const char* name;
        std::string folder;  // relative to the test folder; "/" alone stays absolute
        bool result;
        std::vector<std::string> mustExist;
    } cases[] = {
        {"missing levels are made", "A/B/C/", true, {"A/B", "A/B/C"}},
        {"backslashes separate too", "A\\B\\C\\", true, {"A/B", "A/B/C"}},
        {"no trailing separator", "A/B/C", true, {"A/B/C"}},
        {"existing folder", "A", true, {"A"}},
        {"parent is a file", "file.txt/sub/", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        // A exists beforehand, so the deeper cases must pass through an existing level and go on
        // to create the missing ones. file.txt stands where the last case needs a folder.
        std::filesystem::create_directory(folder / "A");
        WriteFileBytes(folder / "file.txt", "x");
        EXPECT_EQ(CreateDirectoryTree(folder / c.folder), c.result);
        for (const std::string& path : c.mustExist)
            EXPECT_TRUE(DirectoryExists(folder / path)) << path;
    }
}

TEST(CreateDirectoryTree, NameWithoutSeparatorIsRefused) {
    TempFolder folder;
    // A bare name would be created in the current folder, so the test moves into its own folder,
    // where a stray one can be seen. The current folder belongs to the whole process, so it is put
    // back before the checks, which work on saved results.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    bool result = CreateDirectoryTree("plainname");
    bool created = PathExists(folder / "plainname");
    std::filesystem::current_path(previous);
    EXPECT_FALSE(result);
    EXPECT_FALSE(created);
}

// There is nothing to create above or at the root, and that must count as success.
TEST(CreateDirectoryTree, RootAlwaysExists) { EXPECT_TRUE(CreateDirectoryTree("/")); }
// Making links takes privileges on Windows.
#if !defined(_WIN32)

TEST(DirectoryExists, Cases) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "dir");
    WriteFileBytes(folder / "file", "x");
    // A link to a folder counts as a folder. The checks below also accept a trailing slash or
    // backslash, while a plain file is refused although it exists.
    std::filesystem::create_directory_symlink(folder / "dir", folder / "link");
    EXPECT_TRUE(DirectoryExists(folder / "dir"));
    EXPECT_TRUE(DirectoryExists(folder / "dir/"));
    EXPECT_TRUE(DirectoryExists(folder.Path() + "dir\\"));
    EXPECT_TRUE(DirectoryExists(folder / "link"));
    EXPECT_FALSE(DirectoryExists(folder / "file"));
    EXPECT_FALSE(DirectoryExists(folder / "missing"));
    EXPECT_TRUE(DirectoryExists("/"));
}
#endif

TEST(MoveFileOver, WritableSourceIsCopiedOverAndDeleted) {
    TempFolder folder;
    WriteFileBytes(folder / "updateserver.xml", "new ledger");
    // The old ledger is longer than the new one, so a copy that failed to shorten the destination
    // would leave its tail behind.
    WriteFileBytes(folder / "update.xml", "old ledger, longer than the new one");
    EXPECT_TRUE(MoveFileOver(folder / "updateserver.xml", folder / "update.xml"));
    EXPECT_EQ(ReadFileBytes(folder / "update.xml"), "new ledger");
    EXPECT_FALSE(PathExists(folder / "updateserver.xml"));
}

// The file size limit that stands in for a full disk is Linux's.
#if !defined(_WIN32)
// A copy cut short (here by a file-size limit, as by a full disk) must leave the
// ledger as it was, never half written.
TEST(MoveFileOver, ACopyCutShortLeavesTheDestinationWhole) {
    TempFolder folder;
    // Larger than the 4096 bytes allowed below, so the copy cannot finish.
    WriteFileBytes(folder / "updateserver.xml", std::string(100000, 'n'));
    WriteFileBytes(folder / "update.xml", "old ledger");

    const std::string result = RunWithFileSizeLimit(4096, [&] {
        return std::string(
            MoveFileOver(folder / "updateserver.xml", folder / "update.xml") ? "moved" : "failed");
    });

    EXPECT_EQ(result, "failed");
    EXPECT_EQ(ReadFileBytes(folder / "update.xml"), "old ledger");
    // The source must survive a failed copy, otherwise the new ledger would be lost; it may be
    // deleted only after the copy is complete.
    EXPECT_EQ(ReadFileBytes(folder / "updateserver.xml"), std::string(100000, 'n'));
    // Two entries, source and destination, show that no partial copy stays behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                            std::filesystem::directory_iterator()),
              2);
}
#endif

TEST(MoveFileOver, FileOntoItselfKeepsItsContent) {
    TempFolder folder;
    WriteFileBytes(folder / "update.xml", "ledger");
    // Copying a file onto itself and then deleting the source would destroy the only copy, so the
    // call must refuse and report false.
    EXPECT_FALSE(MoveFileOver(folder / "update.xml", folder / "update.xml"));
    EXPECT_EQ(ReadFileBytes(folder / "update.xml"), "ledger");
}

// Dropping root in a forked child is Linux's.
#if !defined(_WIN32)
// A source the process may not write is moved instead, which never replaces an
// existing destination. Root may write any file, so the move runs in a child
// that has given up root.
TEST(MoveFileOver, ReadOnlySourceIsMovedOnlyWhereNothingExists) {
    for (bool destinationExists : {true, false}) {
        SCOPED_TRACE(destinationExists ? "destination exists" : "no destination");
        TempFolder folder;
        // Renaming needs write and search permission on the folder, which the child no longer has
        // through root, so the folder is opened to everyone. The source's own mode, 0444, is what
        // sends MoveFileOver down the path that moves.
        chmod(folder.Path().c_str(), 0777);
        WriteFileBytes(folder / "updateserver.xml", "new ledger");
        chmod((folder / "updateserver.xml").c_str(), 0444);
        if (destinationExists) WriteFileBytes(folder / "update.xml", "old ledger");

        pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child reports by exit status: 0 for not moved, 1 for moved, 2 when root could not be
        // given up, 3 when the folder is out of reach for the new user. It leaves through _exit so
        // that it does not run the test program's exit handlers or flush output buffered before
        // the fork.
        if (child == 0) {
            if (geteuid() == 0 && setuid(65534) != 0) _exit(2);
            if (access(folder.Path().c_str(), W_OK | X_OK) != 0) _exit(3);
            _exit(MoveFileOver(folder / "updateserver.xml", folder / "update.xml") ? 1 : 0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 2) << "cannot drop root";
        // A folder above the temporary one may be closed to the unprivileged user; then the move
        // cannot be tested at all, so the test is skipped instead of failing.
        if (WEXITSTATUS(status) == 3)
            GTEST_SKIP() << "an unprivileged user cannot reach " << folder.Path();

        // Only 0 and 1 are left here. With a destination present the move must be refused and both
        // files stay as they were; without one the source is gone and its content stands under the
        // new name.
        EXPECT_EQ(WEXITSTATUS(status) == 1, !destinationExists);
        EXPECT_EQ(ReadFileBytes(folder / "update.xml"),
                  destinationExists ? "old ledger" : "new ledger");
        EXPECT_EQ(PathExists(folder / "updateserver.xml"), destinationExists);
    }
}
#endif
