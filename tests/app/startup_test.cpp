// Start-up of the application object: the order of its steps, and a network layer
// that cannot start ending the program with its message and nothing else.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/veltrin_app.h"
#include "platform/message_box.h"
#include "tests/support/fault_server.h"
#include "tests/support/temp_folder.h"

namespace {

// Fails the network step on purpose and replaces the window with a flag, so a test can tell
// whether start-up went on past the failure.
class AppWithoutNetwork : public CVeltrinApp {
public:
    bool windowRan = false;

protected:
    bool InitSockets() override { return false; }
    void RunUpdateWindow() override { windowRan = true; }
};

// Collects what is written to standard error while it lives.
class StandardErrorCapture {
public:
    // Redirects the descriptor rather than the stream, so output that bypasses stdio is caught
    // too. The saved copy is what the destructor puts back.
    StandardErrorCapture() : m_file(std::tmpfile()), m_saved(dup(STDERR_FILENO)) {
        dup2(fileno(m_file), STDERR_FILENO);
    }
    ~StandardErrorCapture() {
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        std::fclose(m_file);
    }
    std::string Text() {
        // Pending output must reach the file before it is read. The file and the redirected
        // descriptor share one offset, so reading to the end also puts later writes back behind
        // the existing text.
        std::fflush(stderr);
        std::rewind(m_file);
        std::string text;
        char buffer[512];
        size_t count;
        while ((count = std::fread(buffer, 1, sizeof buffer, m_file)) > 0)
            text.append(buffer, count);
        return text;
    }

private:
    FILE* m_file;
    int m_saved;
};

TEST(StartUp, ANetworkLayerThatCannotStartShowsItsMessageAndNothingElse) {
    std::vector<std::string> messages;
    platform::SetMessageBoxPresenter([&](const std::string& caption, const std::string& text) {
        messages.push_back(caption + "|" + text);
    });
    AppWithoutNetwork app;
    std::string trace;
    bool result;
    {
        // Lives only in this block, so standard error is restored before the checks run.
        StandardErrorCapture capture;
        result = app.InitInstance();
        trace = capture.Text();
    }
    // The presenter refers to the local list of messages and must be gone before that list is.
    platform::SetMessageBoxPresenter({});

    EXPECT_FALSE(result);
    EXPECT_FALSE(app.windowRan);
    EXPECT_EQ(trace, "sTART1111\nEnd1111\n");
    // Comparing the whole list also proves that exactly one message was shown.
    EXPECT_EQ(messages, std::vector<std::string>{"startup_tests|Windows 套接字初始化失败。"});
}

TEST(StartUp, TheProgramTracesItsStartBeforeItsWindowAndRunsToTheEnd) {
    const char* binary = std::getenv("VELTRIN_BINARY");
    ASSERT_NE(binary, nullptr);
    testsupport::FaultServer server;
    // The installation is current: the run goes straight to the lobby.
    const std::string manifest =
        "<root name=\"Quillo\"><item name=\"QuilloGameCenter.exe\" version=\"1\"/></root>";
    server.Route("/download/Quilloupdate/update.xml", {testsupport::CannedReply{.body = manifest}});
    TempFolder program;
    WriteFileBytes(program / "update.xml", manifest);
    std::filesystem::copy_file(binary, program / "veltrin");
    // A script that exits at once with 0 takes the game's place; it needs the execute permission
    // set below to be started.
    WriteFileBytes(program / "QuilloGameCenter.exe", "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(program / "QuilloGameCenter.exe",
                                 std::filesystem::perms::owner_all);

    // The offscreen platform needs no display, and timeout turns a hang into status 124, which
    // fails the exit check.
    const std::string command = "cd '" + program.Path() +
                                "' && VELTRIN_UPDATE_SERVER=" + server.Origin() +
                                " QT_QPA_PLATFORM=offscreen timeout 60 ./veltrin 2>trace.txt";
    const int status = std::system(command.c_str());

    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string trace = ReadFileBytes(program / "trace.txt");
    const size_t appStart = trace.find("sTART1111\nEnd1111\n");
    // Cannot match inside the application's own marker, where digits follow "sTART".
    const size_t windowStart = trace.find("sTART\nEnd\n");
    const size_t download = trace.find("Start Download URL = " + server.Origin());
    // A missing marker has the position npos, the largest value, and would pass as coming last;
    // hence these checks precede the comparisons.
    ASSERT_NE(appStart, std::string::npos) << trace;
    ASSERT_NE(windowStart, std::string::npos) << trace;
    ASSERT_NE(download, std::string::npos) << trace;
    EXPECT_LT(appStart, windowStart);
    EXPECT_LT(windowStart, download);
}

}  // namespace
