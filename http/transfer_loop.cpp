#include "http/transfer_loop.h"

#include <chrono>
#include <system_error>
#include <utility>

#include "http/internet_error.h"

namespace http {
namespace {

// How long the loop sleeps when neither libcurl nor a reader has anything for
// it; libcurl's own timers and a reader's wake-up end the sleep sooner.
constexpr int kIdleWaitMs = 1000;

// Idle connections the loop keeps for the next transfers, over every origin
// (the manifest's, those after it, the report's). libcurl's own bound, four
// per transfer in the handle at that moment, closed connections a moment
// before the downloads that follow would have taken them up again.
constexpr long kKeptConnections = 4 * static_cast<long>(kConnectionsPerOrigin);

}  // namespace

platform::ErrorOr<std::shared_ptr<TransferLoop>> TransferLoop::Create() {
    CURLM* multi = curl_multi_init();
    if (!multi) return make_error_code(InternetErrc::LibcurlUnavailable);
    std::shared_ptr<TransferLoop> loop(new TransferLoop(multi));
    try {
        loop->m_thread = std::thread([raw = loop.get()] { raw->Run(); });
    } catch (const std::system_error& error) {
        return error.code();
    }
    return loop;
}

TransferLoop::TransferLoop(CURLM* multi) : m_multi(multi) {
    curl_multi_setopt(multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS,
                      static_cast<long>(kConnectionsPerOrigin));
    curl_multi_setopt(multi, CURLMOPT_MAX_CONCURRENT_STREAMS,
                      static_cast<long>(kStreamsPerConnection));
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, kKeptConnections);
}

TransferLoop::~TransferLoop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    curl_multi_wakeup(m_multi.get());
    if (m_thread.joinable()) m_thread.join();
}

void TransferLoop::Start(std::shared_ptr<Transfer> transfer) {
    Post(Action::Start, std::move(transfer));
}

void TransferLoop::Resume(std::shared_ptr<Transfer> transfer) {
    Post(Action::Resume, std::move(transfer));
}

void TransferLoop::Release(std::shared_ptr<Transfer> transfer) {
    Post(Action::Release, std::move(transfer));
}

void TransferLoop::Post(Action action, std::shared_ptr<Transfer> transfer) {
    {
        std::lock_guard lock(m_mutex);
        m_commands.push_back({action, std::move(transfer)});
    }
    curl_multi_wakeup(m_multi.get());
}

void TransferLoop::Run() {
    while (TakeCommands()) {
        int running = 0;
        curl_multi_perform(m_multi.get(), &running);
        CollectFinished();
        for (auto& [easy, transfer] : m_running) transfer->WakeReader();
        curl_multi_poll(m_multi.get(), nullptr, 0, kIdleWaitMs, nullptr);
    }
    for (auto& [easy, transfer] : m_running) {
        curl_multi_remove_handle(m_multi.get(), easy);
        transfer->Finished(CURLE_ABORTED_BY_CALLBACK);
    }
    // The transfers die here, on the loop's thread, like every one released.
    m_running.clear();
    std::lock_guard lock(m_mutex);
    m_commands.clear();
}

bool TransferLoop::TakeCommands() {
    std::vector<Command> commands;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) return false;
        commands.swap(m_commands);
    }
    for (Command& command : commands) Carry(command);
    return true;
}

void TransferLoop::Carry(Command& command) {
    Transfer& transfer = *command.transfer;
    CURL* easy = transfer.Easy();
    const bool running = m_running.contains(easy);
    switch (command.action) {
        case Action::Start:
            transfer.Started(&m_heldConnections);
            if (curl_multi_add_handle(m_multi.get(), easy) != CURLM_OK) {
                transfer.Finished(CURLE_FAILED_INIT);
                return;
            }
            m_running.emplace(easy, std::move(command.transfer));
            return;
        case Action::Resume:
            if (running && transfer.TakeResume()) curl_easy_pause(easy, CURLPAUSE_CONT);
            return;
        case Action::Release:
            if (running) Remove(transfer);
            transfer.Finished(CURLE_ABORTED_BY_CALLBACK);
            return;
    }
}

void TransferLoop::CollectFinished() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi.get(), &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        // The message is gone once its handle leaves the multi handle.
        CURL* easy = message->easy_handle;
        const CURLcode result = message->data.result;
        const auto found = m_running.find(easy);
        if (found == m_running.end()) continue;
        std::shared_ptr<Transfer> transfer = std::move(found->second);
        Remove(*transfer);
        transfer->Finished(result);
    }
}

void TransferLoop::Remove(Transfer& transfer) {
    curl_multi_remove_handle(m_multi.get(), transfer.Easy());
    m_running.erase(transfer.Easy());
}

}  // namespace http
