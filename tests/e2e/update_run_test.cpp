// Whole update runs of the real program, on an X display, against an update
// server on 127.0.0.1: what a player's installation looks like afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/installation.h"
#include "tests/support/nginx_server.h"

namespace {

using namespace std::chrono_literals;

// The upper limit for a wait on an ordinary run. The 4.5 GiB archive gets a longer one of its own.
constexpr auto kRunBound = 60s;

// Repeatable filler content. 251 is prime and does not divide 7919, so the pattern runs through
// 251 different bytes before it repeats, and contents made with different seeds differ at every
// offset. With seed 'a' (97), byte 1 is 97 + 7919 % 251 = 97 + 138 = 235 and byte 2 is 97 + 25 =
// 122.
std::string Bytes(size_t count, char seed) {
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(seed + (i * 7919) % 251);
    return bytes;
}

// Writes bytes into the file at offset, keeping the rest of it.
void WriteAt(const std::string& path, uint64_t offset, const std::string& bytes) {
    // Opening for both in and out keeps the existing bytes, where out alone would truncate them.
    // It also means that the file must already exist, since this mode does not create one.
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The count bytes of the file at offset; fewer when the file ends before.
std::string ReadAt(const std::string& path, uint64_t offset, size_t count) {
    std::ifstream file(path, std::ios::binary);
    file.seekg(static_cast<std::streamoff>(offset));
    std::string bytes(count, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(count));
    // A read past the end fails but still reports how much it got, so the string shrinks to that.
    // A file that cannot be opened gives an empty string, which a comparison with expected bytes
    // then shows.
    bytes.resize(static_cast<size_t>(file.gcount()));
    return bytes;
}

// A release keyed by its published names, each with content, version and, where the last value is
// true, delivery as a compressed ".zlib" download. The names cover spaces, Chinese characters and
// a backslash as separator. Tests compute request counts from the size of this map and change
// single entries by name.
std::map<std::string, PublishedFile> ADozenFiles() {
    return {
        {"QuilloGameCenter.dll", {Bytes(70000, 'a'), "1", true}},
        {"readme.txt", {"Welcome to Quillo\n", "1"}},
        {"data/maps/map01.dat", {Bytes(20000, 'b'), "3"}},
        {"data/maps/map02.dat", {Bytes(9000, 'c'), "3", true}},
        {"data/sound/click.wav", {Bytes(4096, 'd'), "2"}},
        {"data/地图/城堡 1.dat", {Bytes(3000, 'e'), "1"}},
        {"data/My Skins/blue skin.png", {Bytes(5000, 'f'), "1", true}},
        {"data\\legacy.bin", {Bytes(1500, 'g'), "1"}},
        {"fonts/game.ttf", {Bytes(12000, 'h'), "1"}},
        {"lang/zh-CN.ini", {"[strings]\nok=确定\n", "5"}},
        {"lang/en-US.ini", {"[strings]\nok=OK\n", "5"}},
        {"empty-ish.cfg", {"x", "1"}},
    };
}

// Empty text passes too, so callers check the length as well.
bool IsUpperHex(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

// The lobby's record of its arguments: exactly one, " zelgame" and the adapter
// address as 12 hex digits, or " zelgame" alone on a machine without one.
bool IsLobbyCommandLine(const std::string& recorded) {
    // The record holds the argument count on one line, then the argument in brackets. "1\n[
    // zelgame00A1B2C3D4E5]\n" yields the address "00A1B2C3D4E5", and "1\n[ zelgame]\n" yields an
    // empty one.
    const std::string prefix = "1\n[ zelgame";
    const std::string suffix = "]\n";
    // The length test comes first: prefix and suffix take 13 characters, and with a shorter record
    // the unsigned subtractions here and below would wrap around. The empty string that RunToLobby
    // returns on failure is rejected here.
    if (recorded.size() < prefix.size() + suffix.size() || recorded.rfind(prefix, 0) != 0 ||
        recorded.compare(recorded.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string address =
        recorded.substr(prefix.size(), recorded.size() - prefix.size() - suffix.size());
    return address.empty() || (address.size() == 12 && IsUpperHex(address));
}

// A published name may separate folders with backslashes, while the installed file lies in real
// folders: "data\\legacy.bin" is looked for at "data/legacy.bin".
std::string LocalName(std::string name) {
    for (char& c : name)
        if (c == '\\') c = '/';
    return name;
}

// Request paths relative to the update folder, in the order the server lists them. The prefix is
// cut by length without being compared, so this suits only runs whose requests all lie under that
// folder: the report path "/Ads/LogonLogo.aspx" is shorter than the prefix and would make substr
// throw.
std::vector<std::string> RequestedPaths(const testsupport::FaultServer& server) {
    std::vector<std::string> paths;
    for (const auto& request : server.Requests())
        paths.push_back(request.path.substr(std::string("/download/Quilloupdate/").size()));
    return paths;
}

// Googletest builds a new fixture for each test, so every test starts from its own installation
// and its own server log. A test publishes a release first and starts the updater afterwards.
class UpdateRun : public testing::Test {
protected:
    // A skip in SetUp also keeps the test body from running, so no test starts the updater without
    // a display.
    void SetUp() override {
        if (!HaveDisplay()) GTEST_SKIP() << "no X display to show the window on";
        installation.AddLobby();
    }

    // Runs the updater to its end and returns the lobby's arguments.
    std::string RunToLobby() {
        UpdaterProcess updater(installation);
        EXPECT_TRUE(updater.WaitForExit(kRunBound)) << "the updater did not end by itself";
        // The lobby is a process of its own and may write its record after the updater has gone,
        // hence a second wait. The checks are EXPECTs because googletest's ASSERT macros cannot be
        // used in a function that returns a value.
        auto arguments = installation.WaitForLobbyArguments(kRunBound);
        EXPECT_TRUE(arguments) << "the lobby was not started";
        return arguments.value_or("");
    }

    // Compares contents in the published, uncompressed form, so a file delivered as ".zlib" must
    // have been unpacked on its way to the disk.
    void ExpectInstalled(const std::map<std::string, PublishedFile>& files) {
        for (const auto& [name, file] : files)
            EXPECT_EQ(ReadFileBytes(installation.ProgramFile(LocalName(name))), file.content)
                << name;
    }

    Installation installation;
};

// A first install leaves the manifest, byte for byte as published, beside the files, and the
// compressed form of a file does not remain on the disk.
TEST_F(UpdateRun, FirstInstallFetchesEveryFileAndStartsTheLobby) {
    const auto files = ADozenFiles();
    const std::string manifest = installation.Publish(files);

    const std::string arguments = RunToLobby();

    ExpectInstalled(files);
    EXPECT_TRUE(IsLobbyCommandLine(arguments)) << arguments;
    EXPECT_EQ(ReadFileBytes(installation.ProgramFile("update.xml")), manifest);
    EXPECT_FALSE(PathExists(installation.ProgramFile("QuilloGameCenter.dll.zlib")));
    // Twelve files and the manifest make 13 requests. A retry, a second fetch or an install report
    // would raise the count.
    EXPECT_EQ(installation.server.Requests().size(), files.size() + 1);
}

TEST_F(UpdateRun, AnUpToDateInstallationFetchesOnlyTheManifest) {
    installation.Publish(ADozenFiles());
    RunToLobby();
    // The first run's record has to go, or the next RunToLobby would find it at once and pass
    // without a new start of the lobby.
    std::remove((installation.ProgramFile("QuilloGameCenter.exe") + ".args").c_str());
    // The server's log runs on across both runs, so its length now marks where the second run's
    // requests begin.
    const size_t before = installation.server.Requests().size();

    RunToLobby();

    const auto paths = RequestedPaths(installation.server);
    EXPECT_EQ(std::vector<std::string>(paths.begin() + static_cast<long>(before), paths.end()),
              std::vector<std::string>{"update.xml"});
}

// The second release exercises each reason to touch a file: changed content under a new version, a
// name no longer listed, a new name, and a current file missing from the disk.
TEST_F(UpdateRun, ANewReleaseChangesWithdrawsAndAddsFiles) {
    auto files = ADozenFiles();
    installation.Publish(files);
    RunToLobby();
    std::remove((installation.ProgramFile("QuilloGameCenter.exe") + ".args").c_str());
    std::remove(installation.ProgramFile("data/sound/click.wav").c_str());  // lost by hand

    files["readme.txt"] = {"Welcome to Quillo 2\n", "2"};
    files["data/maps/map02.dat"] = {Bytes(9500, 'z'), "4", true};
    files.erase("fonts/game.ttf");
    files["data/maps/map03.dat"] = {Bytes(777, 'm'), "1"};
    const size_t before = installation.server.Requests().size();
    const std::string manifest = installation.Publish(files);

    RunToLobby();

    auto paths = RequestedPaths(installation.server);
    // The extra 1 skips the second run's manifest, which is requested before any file. Sorting
    // then makes the comparison independent of the order of the downloads.
    std::vector<std::string> fetched(paths.begin() + static_cast<long>(before) + 1, paths.end());
    std::sort(fetched.begin(), fetched.end());
    EXPECT_EQ(fetched, (std::vector<std::string>{"data/maps/map02.dat.zlib", "data/maps/map03.dat",
                                                 "data/sound/click.wav", "readme.txt"}));
    ExpectInstalled(files);
    EXPECT_FALSE(PathExists(installation.ProgramFile("fonts/game.ttf")));
    EXPECT_EQ(ReadFileBytes(installation.ProgramFile("update.xml")), manifest);
}

// Holds one download open, kills the updater while it waits, and checks through the request counts
// that the next run fetches only what the first had not installed.
TEST_F(UpdateRun, ARunKilledMidwayIsCompletedByTheNextRun) {
    auto files = ADozenFiles();
    installation.Publish(files);
    // "data/maps/map01.dat" comes after several other files; it never finishes here.
    installation.server.Route(
        "/download/Quilloupdate/data/maps/map01.dat",
        {testsupport::CannedReply{.body = files["data/maps/map01.dat"].content,
                                  .stallAfter = 100}});
    {
        UpdaterProcess updater(installation);
        ASSERT_TRUE(installation.server.WaitForRequests(1, 30s));
        // True once the request for map01 has reached the server, which sends 100 bytes of the
        // body and then goes quiet.
        const auto stalled = [&] {
            for (const auto& request : installation.server.Requests())
                if (request.path.find("map01") != std::string::npos) return true;
            return false;
        };
        // Polls for up to 300 × 100 ms = 30 s.
        for (int i = 0; i < 300 && !stalled(); ++i) std::this_thread::sleep_for(100ms);
        ASSERT_TRUE(stalled());
        // Records wait up to an interval for their grouped save: the kill comes once
        // the ledger names every file installed so far, which the next run must
        // then leave alone.
        const size_t installed = installation.server.Requests().size() - 2;  // manifest, map01
        // The ledger lists a file not yet installed with version "0", so the placeholders count
        // what is still to come. With 5 requests logged, 3 files count as installed and 12 - 3 = 9
        // placeholders are awaited.
        const auto recorded = [&] {
            const std::string ledger = ReadFileBytes(installation.ProgramFile("update.xml"));
            size_t placeholders = 0;
            for (size_t at = ledger.find("version=\"0\""); at != std::string::npos;
                 at = ledger.find("version=\"0\"", at + 1))
                ++placeholders;
            return placeholders == files.size() - installed;
        };
        for (int i = 0; i < 300 && !recorded(); ++i) std::this_thread::sleep_for(100ms);
        ASSERT_TRUE(recorded()) << "the installed files were never recorded";
        updater.Kill();
    }
    // Counted again after the kill, to take in requests that arrived while the ledger was being
    // awaited.
    const size_t fetchedBefore = installation.server.Requests().size() - 2;  // manifest, map01
    // The stalling reply has to be replaced before the second run, which would otherwise hang on
    // the same file.
    installation.server.Route(
        "/download/Quilloupdate/data/maps/map01.dat",
        {testsupport::CannedReply{.body = files["data/maps/map01.dat"].content}});
    const size_t before = installation.server.Requests().size();

    RunToLobby();

    const auto paths = RequestedPaths(installation.server);
    // Leaves out the second run's manifest. If the first run had fetched 3 files, the second must
    // ask for exactly 9, map01 among them.
    EXPECT_EQ(paths.size() - before - 1, files.size() - fetchedBefore)
        << "the second run fetched files the first had installed";
    ExpectInstalled(files);
}

// Files far larger than the updater pass through it to the disk: installing them
// takes little more memory than a run that installs nothing.
TEST_F(UpdateRun, LargeFilesPassThroughToTheDiskWithoutFillingMemory) {
    // Each file is 128 MiB and the allowance 64 MiB, so holding even one file whole in memory
    // breaks the limit. One file comes plain and one compressed, which covers both ways to the
    // disk.
    constexpr size_t kLarge = 128u << 20;
    constexpr long kAllowanceKiB = 64 << 10;
    const std::map<std::string, PublishedFile> files = {
        {"maps/world.pak", {Bytes(kLarge, 'w'), "1"}},
        {"maps/sky.pak", {Bytes(kLarge, 's'), "1", true}},
    };
    installation.Publish(files);
    UpdaterProcess installing(installation);
    ASSERT_TRUE(installing.WaitForExit(kRunBound));
    ExpectInstalled(files);

    // The same installation, now current, gives the baseline: what the window and the libraries
    // need counts on both sides of the comparison. Both process objects stay alive until their
    // peaks are read.
    UpdaterProcess upToDate(installation);
    ASSERT_TRUE(upToDate.WaitForExit(kRunBound));

    EXPECT_LT(installing.PeakMemoryKiB(), upToDate.PeakMemoryKiB() + kAllowanceKiB)
        << "an up-to-date run peaks at " << upToDate.PeakMemoryKiB() << " KiB";
}

// A game archive beyond 4 GiB, served by a stock web server: installed whole, with
// its bytes in place past 2^31 and 2^32, and never held in memory on its way.
TEST_F(UpdateRun, AFileBeyond4GiBIsInstalledWholeWithoutFillingMemory) {
    // 9 × 2^29 = 4831838208 bytes. Cut to 32 bits that would be 536870912, only 512 MiB, so a
    // wrapped size shows clearly. The 64-bit operand is needed because the shift would overflow an
    // int.
    constexpr uint64_t kArchive = uint64_t{9} << 29;  // 4.5 GiB
    constexpr auto kArchiveRunBound = 5min;
    constexpr long kAllowanceKiB = 64 << 10;
    // Marks at the start, across the 32-bit limits and at the very end, with zeros
    // between them: a count that wrapped, or a body that stopped short or shifted,
    // loses or misplaces one of them.
    const std::string kEnd = "end of the archive";
    // The mark at 2^31 - 5 is 11 bytes long and puts 5 before the limit and 6 from it on; the one
    // at 2^32 - 8 puts 8 before and 10 from it on. The last mark ends exactly at the end of the
    // file, so writing it does not lengthen the archive.
    const std::vector<std::pair<uint64_t, std::string>> samples = {
        {0, "start of the archive"},
        {(uint64_t{1} << 20), std::string(16, '\0')},
        {(uint64_t{1} << 31) - 5, "across 2^31"},
        {(uint64_t{1} << 31) + 4096, std::string(16, '\0')},
        {(uint64_t{1} << 32) - 8, "across 2^32 and on"},
        {(uint64_t{1} << 32) + 12345, "past 2^32"},
        {kArchive - 4096, std::string(16, '\0')},
        {kArchive - kEnd.size(), kEnd},
    };
    // A sparse file: the server's side costs no disk.
    const std::string served = installation.ServerFile("maps/world.pak");
    // The order matters: the folder must exist before the file can be created, and the file before
    // it can be resized or opened by WriteAt. Resizing fills it with zeros, which the marks then
    // overwrite in places.
    std::filesystem::create_directories(installation.ServerFile("maps"));
    std::ofstream(served, std::ios::binary).close();
    std::filesystem::resize_file(served, kArchive);
    for (const auto& [offset, bytes] : samples) WriteAt(served, offset, bytes);
    // The manifest is written by hand because Publish takes contents as strings, which would mean
    // building the whole archive in memory.
    WriteFileBytes(installation.ServerFile("update.xml"),
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<root name=\"Quillo\" filecount=\"1\">\n"
                   "    <item name=\"maps/world.pak\" size=\"" +
                       std::to_string(kArchive) +
                       "\" version=\"1\" />\n"
                       "</root>\n");
    NginxServer nginx(
        installation.ServerFile(""), std::nullopt,
        "location /download/Quilloupdate/ { alias " + installation.ServerFile("") + "; }");
    // Both origins must point to nginx before the updater is started with this installation.
    installation.updateOrigin = nginx.Origin();
    installation.statsOrigin = nginx.Origin();
    const std::string installed = installation.ProgramFile("maps/world.pak");

    UpdaterProcess installing(installation);
    ASSERT_TRUE(installing.WaitForExit(kArchiveRunBound)) << "the updater did not end by itself";
    EXPECT_TRUE(installation.WaitForLobbyArguments(kRunBound)) << "the lobby was not started";
    ASSERT_TRUE(PathExists(installed));
    EXPECT_EQ(std::filesystem::file_size(installed), kArchive);
    for (const auto& [offset, bytes] : samples)
        EXPECT_EQ(ReadAt(installed, offset, bytes.size()), bytes) << "at " << offset;
    // Kept as a snapshot, since the up-to-date run below must add exactly one request to it, the
    // manifest's.
    const auto requests = nginx.Requests();
    EXPECT_EQ(
        std::count(requests.begin(), requests.end(), "200 /download/Quilloupdate/maps/world.pak"),
        1)
        << "the archive was not fetched exactly once";

    UpdaterProcess upToDate(installation);
    ASSERT_TRUE(upToDate.WaitForExit(kRunBound));
    EXPECT_LT(installing.PeakMemoryKiB(), upToDate.PeakMemoryKiB() + kAllowanceKiB)
        << "an up-to-date run peaks at " << upToDate.PeakMemoryKiB() << " KiB";
    EXPECT_EQ(nginx.Requests().size(), requests.size() + 1) << "the archive was fetched again";

    // The installed copy holds 4.5 GB of real disk.
    std::filesystem::remove(installed);
    std::filesystem::remove(served);
}

// The disk writes a large file back while it still downloads, so that making it
// durable at the end waits for little: its temporary file is written back (or,
// kept for a later run, flushed) several times before its file system is.
TEST_F(UpdateRun, ALargeFileIsWrittenBackWhileItDownloads) {
    installation.Publish({{"maps/world.pak", {Bytes(40u << 20, 'w'), "1"}}});
    // Lies beside the program folder, so that the log is not part of the installation under test.
    const std::string trace = installation.ProgramFile("../syscalls.log");
    // With -f strace follows threads and child processes, and with -y it prints the path behind
    // each descriptor in angle brackets, which is how the lines below are matched to the file.
    UpdaterProcess updater(installation, {"strace", "-f", "-y", "-qq", "-o", trace, "-e",
                                          "trace=sync_file_range,syncfs,fdatasync"});
    ASSERT_TRUE(updater.WaitForExit(kRunBound));
    ASSERT_TRUE(installation.WaitForLobbyArguments(kRunBound));

    // The trailing dot selects names that go on after "world.pak", as the temporary file's does.
    // The installed name itself is followed by ">" and does not match.
    const std::string temporary = "<" + installation.ProgramFile("maps/world.pak.");
    int writebacks = 0;
    bool flushed = false;
    std::ifstream log(trace);
    for (std::string line; std::getline(log, line);) {
        const bool ofTemporary = line.find(temporary) != std::string::npos;
        // Counting stops at the first syncfs, because only writeback started before it shortens
        // the final wait. The open parenthesis in the search texts keeps strace's "resumed" lines
        // from counting a call twice.
        if (line.find("syncfs(") != std::string::npos) {
            flushed = true;
            break;
        }
        if (ofTemporary && (line.find("sync_file_range(") != std::string::npos ||
                            line.find("fdatasync(") != std::string::npos))
            ++writebacks;
    }
    EXPECT_TRUE(flushed) << "the file was never flushed";
    EXPECT_GE(writebacks, 3) << "too little writeback was started before the flush";
}

// SetUp has already placed the default lobby, so two are present and the manifest's startexe
// decides between them. Its name has spaces in both the folder and the program.
TEST_F(UpdateRun, TheLobbyNamedByTheServerStartsFromItsSubFolder) {
    installation.AddLobby("Game Center/lobby start");
    installation.Publish({{"a.txt", {"a", "1"}}}, " startexe=\"Game Center/lobby start\"");

    UpdaterProcess updater(installation);
    ASSERT_TRUE(updater.WaitForExit(kRunBound));

    EXPECT_TRUE(installation.WaitForLobbyArguments(kRunBound, "Game Center/lobby start"));
    // Without a name this asks for the default lobby's record, which must be absent.
    EXPECT_FALSE(installation.LobbyArguments());
}

TEST_F(UpdateRun, AMissingLobbyIsReportedAndTheWindowStaysOpen) {
    // Takes away the lobby that SetUp added.
    std::remove(installation.ProgramFile("QuilloGameCenter.exe").c_str());
    installation.Publish({{"a.txt", {"a", "1"}}});

    UpdaterProcess updater(installation);
    // The message box and the main window belong to the same process and are told apart by their
    // titles.
    auto box = WaitForWindow(updater.Pid(), "veltrin", kRunBound);
    ASSERT_TRUE(box) << "no message box appeared";
    SendKeys(*box, "Return");
    // Here the wait is meant to run out: the program must still be there a second after the box
    // was answered.
    EXPECT_FALSE(updater.WaitForExit(1s)) << "the window closed after a failed start";
    auto window = WaitForWindow(updater.Pid(), "QuilloGameVeltrin程序", 5s);
    ASSERT_TRUE(window);
    SendKeys(*window, "Escape");
    EXPECT_TRUE(updater.WaitForExit(10s)) << "Escape did not end the program";
}

// The button that hides the window: with a tray the icon brings the window back;
// without one (stock GNOME, a bare X server) hiding would lose it for good, so the
// window stays on the screen.
TEST_F(UpdateRun, TheHideButtonHidesOnlyWhereATrayCanBringTheWindowBack) {
    for (bool withTray : {false, true}) {
        SCOPED_TRACE(withTray ? "with a tray" : "without a tray");
        // The manifest's reply stops before its first body byte. The run therefore stays busy, and
        // the window cannot close by itself while the button is tried.
        testsupport::CannedReply stalled;
        stalled.body = "<root>";
        stalled.stallAfter = 0;
        installation.server.Route("/download/Quilloupdate/update.xml", {stalled});
        // Declared before the updater, so at the end of each pass the updater goes first and the
        // tray after it. The tray must also be ready before the updater starts.
        std::optional<TrayHost> tray;
        if (withTray) {
            tray.emplace();
            ASSERT_TRUE(tray->Ready()) << "trayer did not start";
        }

        UpdaterProcess updater(installation);
        auto window = WaitForWindow(updater.Pid(), "QuilloGameVeltrin程序", kRunBound);
        ASSERT_TRUE(window);
        // A window can be found before it is shown, and a click at that moment would be lost.
        for (auto until = std::chrono::steady_clock::now() + 10s;
             !IsViewable(*window) && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(50ms);
        // The position is tied to the window's layout: if the button moves, these coordinates must
        // follow.
        ClickAt(*window, 478, 341);

        // With a tray the loop ends as soon as the window disappears. Without one it watches for
        // the full 5 s, since staying visible can only be shown by waiting.
        bool hidden = false;
        for (auto until = std::chrono::steady_clock::now() + 5s;
             !hidden && std::chrono::steady_clock::now() < until;) {
            hidden = !IsViewable(*window);
            if (!hidden) std::this_thread::sleep_for(50ms);
        }
        EXPECT_EQ(hidden, withTray);
        EXPECT_TRUE(updater.Running()) << "hiding ended the run";
    }
}

// The release carries the updater's own bytes under a new version, so the replacement is a working
// program that can finish the run.
TEST_F(UpdateRun, ReplacingItselfStartsTheNewCopyOfTheUpdater) {
    const std::string binary = ReadFileBytes(installation.ProgramFile("veltrin"));
    installation.Publish({{"veltrin", {binary, "2", true}}, {"a.txt", {"a", "1"}}});

    // The old copy sets itself aside and starts the new one, which finds everything
    // current, sweeps the old copy away and starts the lobby.
    UpdaterProcess updater(installation);
    ASSERT_TRUE(updater.WaitForExit(kRunBound));
    EXPECT_TRUE(installation.WaitForLobbyArguments(kRunBound));
    const auto paths = RequestedPaths(installation.server);
    // Each copy asks for the manifest once, which makes two. A single "veltrin.zlib" shows that
    // the new copy did not replace itself again.
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "update.xml"), 2);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "veltrin.zlib"), 1);
    EXPECT_EQ(ReadFileBytes(installation.ProgramFile("veltrin")), binary);
    // Bytes alone are not enough: the replacement must also have kept the right to be executed.
    EXPECT_EQ(access(installation.ProgramFile("veltrin").c_str(), X_OK), 0);
}

// Runs the updater twice over a settings file with a comment, CRLF line ends and a second section,
// to show that one report goes out and the rest of the file survives.
TEST_F(UpdateRun, TheInstallReportIsSentOncePerInstallation) {
    WriteFileBytes(
        installation.ProgramFile("SetupType.ini"),
        "; written by the installer\r\n[SetupType]\r\nFlag=3\r\n\r\n[Other]\r\nKey=1\r\n");
    installation.Publish({{"a.txt", {"a", "1"}}});

    RunToLobby();
    std::remove((installation.ProgramFile("QuilloGameCenter.exe") + ".args").c_str());
    RunToLobby();

    std::vector<std::string> reports;
    // The path leaves out the query, while the target includes it, so requests are selected by one
    // and checked by the other.
    for (const auto& request : installation.server.Requests())
        if (request.path == "/Ads/LogonLogo.aspx") reports.push_back(request.target);
    ASSERT_EQ(reports.size(), 1u);
    const std::string prefix = "/Ads/LogonLogo.aspx?MachineID=";
    // The length is asserted first so that the substr calls below stay in range. The machine ID
    // takes 32 upper-case hex digits, and the flag repeats the value from the settings file.
    ASSERT_EQ(reports[0].size(), prefix.size() + 32 + std::string("&flag=3").size()) << reports[0];
    EXPECT_EQ(reports[0].substr(0, prefix.size()), prefix);
    EXPECT_TRUE(IsUpperHex(reports[0].substr(prefix.size(), 32))) << reports[0];
    EXPECT_EQ(reports[0].substr(prefix.size() + 32), "&flag=3");
    // HasRun=1 is added at the end of its own section, before the blank line, with the file's CRLF
    // line ends.
    EXPECT_EQ(ReadFileBytes(installation.ProgramFile("SetupType.ini")),
              "; written by the "
              "installer\r\n[SetupType]\r\nFlag=3\r\nHasRun=1\r\n\r\n[Other]\r\nKey=1\r\n");
}

// One row of the table below: the settings a run starts with and what must be left of them
// afterwards.
struct ReportCase {
    const char* label;
    std::optional<std::string> settings;  // SetupType.ini before the run, if any
    bool statsServerDown;
    size_t expectedReports;
    std::optional<std::string> expectedSettings;  // after the run; nothing: no file
};

class InstallReport : public UpdateRun, public testing::WithParamInterface<ReportCase> {};

TEST_P(InstallReport, IsSentOnlyWhenAskedForAndMarkedAsSentWhateverHappens) {
    const ReportCase& c = GetParam();
    if (c.settings) WriteFileBytes(installation.ProgramFile("SetupType.ini"), *c.settings);
    // Sends the report to another port than the update server's, so none appears in the log
    // counted below. RunToLobby still expects the lobby to start, so a failed report must not hold
    // up the run.
    if (c.statsServerDown) installation.statsOrigin = "http://127.0.0.1:9";
    installation.Publish({{"a.txt", {"a", "1"}}});

    RunToLobby();

    size_t reports = 0;
    for (const auto& request : installation.server.Requests())
        if (request.path == "/Ads/LogonLogo.aspx") ++reports;
    EXPECT_EQ(reports, c.expectedReports);
    // With no settings expected, the run must not have created the file just to record HasRun.
    if (c.expectedSettings)
        EXPECT_EQ(ReadFileBytes(installation.ProgramFile("SetupType.ini")), *c.expectedSettings);
    else
        EXPECT_FALSE(PathExists(installation.ProgramFile("SetupType.ini")));
}

// The last row has section and key in lower case: they are matched regardless of case and keep
// their spelling when HasRun=1 is added, even though the report could not be delivered. Labels
// become test names, so they hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstallReport,
    testing::Values(ReportCase{"no_settings_file", std::nullopt, false, 0, std::nullopt},
                    ReportCase{"flag_zero", "[SetupType]\nFlag=0\n", false, 0,
                               "[SetupType]\nFlag=0\n"},
                    ReportCase{"already_sent", "[SetupType]\nFlag=1\nHasRun=1\n", false, 0,
                               "[SetupType]\nFlag=1\nHasRun=1\n"},
                    ReportCase{"statistics_host_down", "[setuptype]\nflag=2\n", true, 0,
                               "[setuptype]\nflag=2\nHasRun=1\n"}),
    [](const testing::TestParamInfo<ReportCase>& param) { return param.param.label; });

}  // namespace
