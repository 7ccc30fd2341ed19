/*
 * Gives each test a temporary folder of its own and a new window that writes to the log, then puts
 * the environment back. SetUp and TearDown share the remembered folder variable.
 */
#include "tests/download/download_fixture.h"

#include <cstdlib>
#include <filesystem>

#include "http/internet_request.h"
#include "tests/support/scoped_environment.h"

void DownloadFixture::SetUpTestSuite() {
    curl_global_init(CURL_GLOBAL_ALL);
    http::InternetSession::SetDefaultReceiveTimeout(kTestReceiveTimeout);
}

void DownloadFixture::SetUp() {
    // Stays empty when the variable was unset, so that TearDown removes it instead of setting it
    // to an empty value.
    if (const char* previous = std::getenv(kTemporaryFolderVariable)) m_previousTmpdir = previous;
    SetEnvironmentValue(kTemporaryFolderVariable, tempFolder.Path().c_str());
    window = std::make_unique<RecordingWindow>(log);
    window->Create();
}

void DownloadFixture::TearDown() {
    // The window goes first, while the variable still names the test's folder.
    window.reset();
    if (m_previousTmpdir)
        SetEnvironmentValue(kTemporaryFolderVariable, m_previousTmpdir->c_str());
    else
        RemoveEnvironmentValue(kTemporaryFolderVariable);
}

std::vector<std::string> DownloadFixture::FooFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tempFolder.Path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("foo", 0) == 0) names.push_back(name);
    }
    return names;
}

bool DownloadFixture::AllOnWindowThread() const {
    for (const auto& entry : log->entries)
        if (!entry.onWindowThread) return false;
    return true;
}

std::string PatternBytes(size_t size) {
    std::string bytes(size, '\0');
    // i * 7 alone repeats every 256 bytes; i / 251 shifts it, so byte 0 is 0 but byte 256 is 1.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

testsupport::CannedReply OkReply(std::string body) {
    testsupport::CannedReply reply;
    reply.body = std::move(body);
    return reply;
}
