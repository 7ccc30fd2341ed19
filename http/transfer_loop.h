#pragma once
// One thread driving every transfer of one libcurl multi handle, so that the
// transfers to an origin share its connections: over HTTP/2 as the streams of
// one connection, over HTTP/1.1 a few connections each carrying one transfer
// at a time. Readers on other threads hand transfers in through a queue and
// wake the loop; libcurl's callbacks then run on the loop's thread and fill
// each transfer's buffer, and a transfer beyond the connections or streams to
// be had waits inside libcurl for one to free.
//
// The first transfers to an https origin wait for the first connection's
// answer to the offer of HTTP/2 (see Transfer::Create). Taken, the others
// become its streams, as many as the server allows and kStreamsPerConnection
// at most; only a server that allows fewer than the transfers under way sees
// another connection beside the first, up to kConnectionsPerOrigin. Refused,
// each takes a connection of its own, as a plain http transfer does.
#include <curl/curl.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "http/connection_limits.h"
#include "http/transfer.h"
#include "platform/error_or.h"

namespace http {

class TransferLoop {
public:
    // Any thread. A loop with its thread running; the error when libcurl
    // cannot make a multi handle or no thread can be made.
    static platform::ErrorOr<std::shared_ptr<TransferLoop>> Create();
    // Any thread but the loop's; blocks until the loop's thread has ended
    // every transfer still in it, released them, and closed the connections.
    ~TransferLoop();
    TransferLoop(const TransferLoop&) = delete;
    TransferLoop& operator=(const TransferLoop&) = delete;

    // Any thread, non-blocking: the loop runs the transfer from its start. Its
    // reader starts it again only once it has ended.
    void Start(std::shared_ptr<Transfer> transfer);
    // Any thread, non-blocking: the transfer's reader made room in its buffer.
    void Resume(std::shared_ptr<Transfer> transfer);
    // Any thread, non-blocking: the reader is done with the transfer. The loop
    // ends it where it stands and destroys it on its own thread.
    void Release(std::shared_ptr<Transfer> transfer);

    // Any thread, non-blocking: whether a transfer is paused for its reader on a
    // connection it shares with others. libcurl then stops reading that
    // connection once the paused transfer's own room is full, so the others
    // hear nothing through no fault of the server's.
    bool ReaderHoldsSharedConnection() const { return m_heldConnections.load() > 0; }

private:
    explicit TransferLoop(CURLM* multi);

    enum class Action { Start, Resume, Release };
    struct Command {
        Action action;
        std::shared_ptr<Transfer> transfer;
    };
    struct MultiCleanup {
        void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
    };

    // Any thread.
    void Post(Action action, std::shared_ptr<Transfer> transfer);
    // Loop's thread.
    void Run();
    // Carries out what readers asked; false once the loop is to end.
    bool TakeCommands();
    void Carry(Command& command);
    // Hands every transfer libcurl has ended its result.
    void CollectFinished();
    void Remove(Transfer& transfer);

    std::unique_ptr<CURLM, MultiCleanup> m_multi;
    std::atomic<int> m_heldConnections{0};

    std::mutex m_mutex;
    std::vector<Command> m_commands;
    bool m_stopping = false;

    // Loop's thread only: the transfers in the multi handle.
    std::unordered_map<CURL*, std::shared_ptr<Transfer>> m_running;
    std::thread m_thread;
};

}  // namespace http
