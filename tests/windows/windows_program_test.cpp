// Whole update runs of the Windows program, veltrin.exe, under wine on the X
// display, against an update server on 127.0.0.1: what a player's installation
// on Windows looks like afterwards.
#include "tests/windows/windows_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "signing/minisign_secret_key.h"
#include "signing/minisign_signer.h"
#include "tests/e2e/installation.h"
#include "tests/support/nginx_server.h"
#include "tests/support/signing_key_pair.h"
#include "tests/support/unreachable_origin.h"
#include "tests/windows/wine_program.h"

namespace {

const std::string kWindowTitle = "QuilloGameVeltrin程序";

std::string Bytes(size_t count, char seed) {
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(seed + (i * 7919) % 251);
    return bytes;
}

// "veltrin {XXXXXXXX-XXXX-XXXX-XXXX-yymmddhhmmss} Crash.DMP", the hex fields at
// least as wide as shown.
bool IsDumpName(const std::string& name) {
    const std::string prefix = "veltrin {";
    const std::string suffix = "} Crash.DMP";
    if (name.size() < prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    std::vector<std::string> fields(1);
    for (char c : name.substr(prefix.size(), name.size() - prefix.size() - suffix.size())) {
        if (c == '-')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    const size_t widths[] = {8, 4, 4, 4};
    if (fields.size() != 5 || fields[4].size() != 12 ||
        fields[4].find_first_not_of("0123456789") != std::string::npos)
        return false;
    for (size_t i = 0; i < 4; ++i)
        if (fields[i].size() < widths[i] ||
            fields[i].find_first_not_of("0123456789ABCDEF") != std::string::npos)
            return false;
    return true;
}

// Names of the files under folder whose names end in ".del".
std::vector<std::string> SetAsideFiles(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.path().extension() == ".del") found.push_back(entry.path().filename());
    return found;
}

// Served by nginx, as a real update server serves.
TEST_F(WindowsProgram, AFirstInstallFetchesEveryFileAndStartsTheLobby) {
    const std::map<std::string, PublishedFile> files = {
        {"QuilloGameCenter.dll", {Bytes(70000, 'a'), "1", true}},
        {"readme.txt", {"Welcome to Quillo\n", "1"}},
        {"data/maps/map01.dat", {Bytes(20000, 'b'), "3"}},
        {"data/地图/城堡 1.dat", {Bytes(3000, 'e'), "1", true}},
        {"data\\legacy.bin", {Bytes(1500, 'g'), "1"}},
        {"lang/zh-CN.ini", {"[strings]\nok=确定\n", "5"}},
    };
    const std::string manifest = installation.Publish(files);
    NginxServer nginx(
        installation.ServerFile(""), std::nullopt,
        "location /download/Quilloupdate/ { alias " + installation.ServerFile("") + "; }");
    installation.updateOrigin = nginx.Origin();
    installation.statsOrigin = nginx.Origin();

    EXPECT_TRUE(RunToLobby()) << "the lobby was not started";

    ExpectInstalled(files);
    EXPECT_EQ(ReadFileBytes(installation.ProgramFile("update.xml")), manifest);
    EXPECT_FALSE(PathExists(installation.ProgramFile("QuilloGameCenter.dll.zlib")));
    const auto requests = nginx.Requests();
    EXPECT_EQ(requests.size(), files.size() + 1);
    for (const std::string& request : requests) EXPECT_EQ(request.substr(0, 4), "200 ") << request;
}

// A player's lobby runs and another program holds a data file while the update
// comes: both are set aside under ".del" names and replaced, and the next run,
// once they have let go, sweeps the set-aside copies away.
TEST_F(WindowsProgram, AnUpdateReplacesFilesInUseAndTheNextRunSweepsTheirOldCopies) {
    std::map<std::string, PublishedFile> files = {
        {kLobby, {ReadFileBytes(FileHolderProgram()), "1", true}},
        {"data/held.dat", {"the first held file", "1"}},
        {"readme.txt", {"first", "1"}},
        {"withdrawn.txt", {"withdrawn by the next release", "1"}},
    };
    installation.Publish(files);
    // This lobby records nothing: it is there to run during the next update.
    RunToEnd();
    ExpectInstalled(files);

    files[kLobby] = {RecordingLobby(), "2", true};
    files["data/held.dat"] = {"the second held file", "2"};
    files["readme.txt"] = {"second", "2"};
    files.erase("withdrawn.txt");
    files["added.txt"] = {"added by the next release", "1"};
    const std::string manifest = installation.Publish(files);
    {
        // The running lobby holds the data file.
        WineFileHolder lobby(installation.ProgramFile(kLobby),
                             installation.ProgramFile("data/held.dat"));
        ASSERT_TRUE(lobby.Holding()) << "the old lobby did not start";

        EXPECT_TRUE(RunToLobby()) << "the new lobby was not started";

        ExpectInstalled(files);
        EXPECT_FALSE(PathExists(installation.ProgramFile("withdrawn.txt")));
        EXPECT_EQ(ReadFileBytes(installation.ProgramFile("update.xml")), manifest);
        EXPECT_EQ(SetAsideFiles(installation.ProgramFolder()).size(), 2u);
    }

    EXPECT_TRUE(RunToLobby());
    EXPECT_TRUE(SetAsideFiles(installation.ProgramFolder()).empty());
    ExpectInstalled(files);
}

TEST_F(WindowsProgram, ReplacingItselfStartsTheNewCopyOfTheUpdater) {
    const std::string binary = ReadFileBytes(installation.ProgramFile("veltrin.exe"));
    installation.Publish({{"veltrin.exe", {binary, "2", true}}, {"a.txt", {"a", "1"}}});

    // The old copy sets itself aside and starts the new one, which finds everything
    // current and starts the lobby. The old copy may still be running as the new
    // one sweeps: Windows then keeps its file for the next run to sweep.
    EXPECT_TRUE(RunToLobby()) << "the lobby was not started";

    size_t manifestRequests = 0;
    for (const auto& request : installation.server.Requests())
        manifestRequests += request.path.ends_with("/update.xml");
    EXPECT_EQ(manifestRequests, 2u);
    EXPECT_EQ(ReadFileBytes(installation.ProgramFile("veltrin.exe")), binary);

    EXPECT_TRUE(RunToLobby());
    EXPECT_TRUE(SetAsideFiles(installation.ProgramFolder()).empty());
}

// A file whose download keeps breaking off is retried, then reported; once the
// player has read the message the window closes, and no lobby starts. The log
// beside the program names the file, the cause and the message.
TEST_F(WindowsProgram, ABrokenDownloadIsRetriedThenReportedAndNoLobbyStarts) {
    const std::string broken = Bytes(5000, 'b');
    installation.Publish({{"a.txt", {"a", "1"}}, {"broken.dat", {broken, "1"}}});
    testsupport::CannedReply cut;
    cut.body = broken;
    cut.cutAfter = 100;
    installation.server.Route("/download/Quilloupdate/broken.dat", {cut});

    UpdaterProcess updater(installation, UnderWine());
    const auto box = WaitForWindowTitled("veltrin", kWineRunBound);
    ASSERT_TRUE(box) << "no message box appeared";
    size_t attempts = 0;
    for (const auto& request : installation.server.Requests())
        attempts += request.path.ends_with("/broken.dat");
    EXPECT_GE(attempts, 2u) << "the file was not retried";
    ASSERT_TRUE(ClickMessageBoxButton(*box));

    EXPECT_TRUE(updater.WaitForExit(kWineRunBound)) << "the window stayed after the message";
    EXPECT_FALSE(LobbyParameter()) << "a lobby started after a failed update";

    const std::string log = ReadFileBytes(installation.ProgramFile("veltrin.log"));
    for (const char* expected : {"] start version=", "system=\"Windows ", "] manifest origin=",
                                 "] file name=broken.dat ", " result=failed cause=\"libcurl: ",
                                 "] message text=", "] end outcome=\"a download failed\""})
        EXPECT_NE(log.find(expected), std::string::npos) << expected << " in\n" << log;
}

// Three origins: the first refuses connections, the second answers 503, the
// third serves a release by hash, whose payloads under their names are stale as
// an edge keeps them. The program takes the manifest from the third without a
// word, and every file by its hash.
TEST_F(WindowsProgram, TakesTheReleaseFromTheFirstOriginThatGivesItAndEveryFileByItsHash) {
    const std::map<std::string, PublishedFile> files = {
        {"QuilloGameCenter.dll", {Bytes(70000, 'a'), "1", true}},
        {"data/地图/城堡 1.dat", {Bytes(3000, 'e'), "1"}},
    };
    const std::string manifest =
        installation.Publish(files, " serial=\"1\"", ItemHashes::ServedByHash);
    WriteFileBytes(installation.ServerFile("QuilloGameCenter.dll.zlib"), "stale");
    WriteFileBytes(installation.ServerFile("data/地图/城堡 1.dat"), "stale");
    const UnreachableOrigin refusing(UnreachableOrigin::Kind::Refusing);
    testsupport::FaultServer failing;
    failing.Route("/download/Quilloupdate/update.xml",
                  {testsupport::CannedReply{
                      .status = 503, .reason = "Service Unavailable", .body = "overloaded"}});
    installation.updateOrigin =
        refusing.Origin() + " " + failing.Origin() + " " + installation.server.Origin();

    EXPECT_TRUE(RunToLobby()) << "the lobby was not started";

    ExpectInstalled(files);
    EXPECT_EQ(ReadFileBytes(installation.ProgramFile("update.xml")), manifest);
    EXPECT_FALSE(failing.Requests().empty()) << "the second origin was not asked";
}

// The hide button hides the window, and the tray icon brings it back. Wine's
// explorer shows the icons in a tray window of its own on this bare display.
TEST_F(WindowsProgram, TheHiddenWindowComesBackFromItsTrayIcon) {
    testsupport::CannedReply stalled;
    stalled.body = "<root>";
    stalled.stallAfter = 0;
    installation.server.Route("/download/Quilloupdate/update.xml", {stalled});

    UpdaterProcess updater(installation, UnderWine());
    const auto window = WaitForWindowTitled(kWindowTitle, kWineRunBound);
    ASSERT_TRUE(window);
    EXPECT_TRUE(ClickUntil(*window, 478, 341, [&] { return !IsViewable(*window); }))
        << "not hidden";
    EXPECT_TRUE(updater.Running()) << "hiding ended the run";

    const auto tray = WaitForWindowTitled("Wine System Tray", 10s);
    ASSERT_TRUE(tray) << "no tray window";
    // The icon is the first in its tray.
    EXPECT_TRUE(ClickUntil(*tray, 10, 10, [&] { return IsViewable(*window); }))
        << "not brought back";

    EXPECT_TRUE(ClickUntil(*window, 528, 19, [&] { return !updater.Running(); }))
        << "the close button did not end the run";
}

// A fault in the program, here in the Hexlor.dll it asks for the adapter address
// as it starts the lobby, leaves a minidump beside it that Linux's lldb opens,
// stopped in the faulting thread by the access violation, and ends the program
// quietly.
TEST_F(WindowsProgram, AFaultLeavesADumpThatLldbOpens) {
    WriteFileBytes(installation.ProgramFile("Hexlor.dll"),
                   ReadFileBytes(WindowsBuild() + "/tests/identity/libhexlor_factory_faults.dll"));
    installation.Publish({{"a.txt", {"a", "1"}}});

    RunToEnd();

    std::vector<std::string> dumps;
    for (const auto& entry : std::filesystem::directory_iterator(installation.ProgramFolder())) {
        const std::string name = entry.path().filename();
        if (IsDumpName(name)) dumps.push_back(entry.path());
    }
    ASSERT_EQ(dumps.size(), 1u) << "expected one dump in the program's folder";
    EXPECT_FALSE(LobbyParameter()) << "the lobby started after a crash";
    const std::string output =
        ReadCommandOutput("lldb --batch -o 'thread list' --core '" + dumps[0] + "' '" +
                          installation.ProgramFile("veltrin.exe") + "' 2>&1");
    EXPECT_NE(output.find("stop reason = Exception 0xc0000005"), std::string::npos) << output;
}

class SignedWindowsProgram : public WindowsProgram {
protected:
    SignedWindowsProgram() : WindowsProgram(WindowsBuild() + "/tests/veltrin-signed-test.exe") {}

    void SignRelease() {
        const auto key = ParseMinisignSecretKey(
            ReadFileBytes(WindowsBuild() + "/tests/release_key/release.key"));
        ASSERT_TRUE(key) << "the Windows build's release key does not parse";
        const std::string manifest = ReadFileBytes(installation.ServerFile("update.xml"));
        WriteFileBytes(installation.ServerFile("update.xml.minisig"),
                       MinisignSign(*key, manifest, "timestamp:1\tfile:update.xml\thashed"));
    }
};

// The program built to trust a release key installs what that key signed, and a
// release changed after signing leaves the folder as it was.
TEST_F(SignedWindowsProgram, InstallsASignedReleaseAndRefusesATamperedOne) {
    const std::map<std::string, PublishedFile> first = {
        {"data/map.dat", {"the first map", "1"}},
        {"QuilloGameCenter.dll", {std::string(30000, 'q'), "1", true}},
    };
    installation.Publish(first, " serial=\"1\"", ItemHashes::Listed);
    SignRelease();
    EXPECT_TRUE(RunToLobby()) << "a signed release was not installed";
    ExpectInstalled(first);

    auto second = first;
    second["data/map.dat"] = {"the second map", "2"};
    installation.Publish(second, " serial=\"2\"", ItemHashes::Listed);
    SignRelease();
    WriteFileBytes(installation.ServerFile("data/map.dat"), "a map the key never saw");

    UpdaterProcess updater(installation, UnderWine());
    const auto box = WaitForWindowTitled("veltrin", kWineRunBound);
    ASSERT_TRUE(box) << "no message told of the refused file";
    ASSERT_TRUE(ClickMessageBoxButton(*box));
    EXPECT_TRUE(updater.WaitForExit(kWineRunBound));
    EXPECT_EQ(ReadFileBytes(installation.ProgramFile("data/map.dat")), "the first map");
}

// A run that misses a file leaves the ledger on the older release; only the
// serial record remembers the newer one. A server that then replays the older
// signed release is refused, and the folder keeps what the newer one brought.
TEST_F(SignedWindowsProgram, AReplayedOlderReleaseIsRefusedAfterARunThatMissedAFile) {
    const std::map<std::string, PublishedFile> first = {{"readme.txt", {"first", "1"}}};
    installation.Publish(first, " serial=\"1\"", ItemHashes::Listed);
    SignRelease();
    EXPECT_TRUE(RunToLobby()) << "a signed release was not installed";

    const std::string broken = Bytes(5000, 'n');
    installation.Publish({{"readme.txt", {"second", "2"}}, {"new.dat", {broken, "1"}}},
                         " serial=\"2\"", ItemHashes::Listed);
    SignRelease();
    testsupport::CannedReply cut;
    cut.body = broken;
    cut.cutAfter = 100;
    installation.server.Route("/download/Quilloupdate/new.dat", {cut});
    const WineRunEnding missed = RunClickingMessages();
    ASSERT_TRUE(missed.ended);
    ASSERT_TRUE(missed.reported) << "the broken download was not reported";
    ASSERT_EQ(ReadFileBytes(installation.ProgramFile("readme.txt")), "second");
    ASSERT_FALSE(PathExists(installation.ProgramFile("new.dat")));

    installation.Publish(first, " serial=\"1\"", ItemHashes::Listed);
    SignRelease();
    {
        // A refused manifest leaves the window up after its message.
        UpdaterProcess updater(installation, UnderWine());
        std::optional<std::string> box;
        WaitUntil(
            [&] {
                box = WaitForWindowTitled("veltrin", 0ms);
                return box || !updater.Running();
            },
            kWineRunBound);
        EXPECT_TRUE(box) << "the older release was not refused";
        KillWindowsProgram(updater.Pid(), installation.ProgramName());
        EXPECT_TRUE(updater.WaitForExit(kWineRunBound));
    }
    EXPECT_EQ(ReadFileBytes(installation.ProgramFile("readme.txt")), "second");
    EXPECT_FALSE(LobbyParameter()) << "the lobby started after a refused release";
}

}  // namespace
