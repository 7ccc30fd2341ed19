#pragma once
// What every engine test needs: a fault server, a created recording window, a
// shortened receive time-out, and $TMPDIR pointed at a folder of the test's own so
// that left-over temporary files can be seen.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/download/recording_window.h"
#include "tests/support/fault_server.h"
#include "tests/support/temp_folder.h"

inline constexpr std::chrono::milliseconds kTestReceiveTimeout{1500};

class DownloadFixture : public testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Names of the files in the test's temporary folder that start with "foo".
    std::vector<std::string> FooFiles() const;
    // Every notification so far ran on the window's thread.
    bool AllOnWindowThread() const;

    TempFolder tempFolder;
    testsupport::FaultServer server;
    std::shared_ptr<NotificationLog> log = std::make_shared<NotificationLog>();
    std::unique_ptr<RecordingWindow> window;

private:
    std::optional<std::string> m_previousTmpdir;
};

// Distinct, position-dependent bytes, so that a misplaced chunk shows.
std::string PatternBytes(size_t size);

testsupport::CannedReply OkReply(std::string body);
