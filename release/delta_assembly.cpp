#include "release/delta_assembly.h"

#include <algorithm>
#include <utility>

#include "platform/file_path.h"

namespace {

std::string HexOf(const std::array<uint8_t, 32>& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

}  // namespace

DeltaAssembly::DeltaAssembly(ChunkIndex index, DeltaPlan plan, HeldChunks held,
                             std::vector<std::string> heldPaths, bool compressed,
                             ContentWriter writer, AssemblyStart start)
    : m_index(std::move(index)),
      m_plan(std::move(plan)),
      m_held(std::move(held)),
      m_heldPaths(std::move(heldPaths)),
      m_compressed(compressed),
      m_writer(std::move(writer)),
      m_heldFiles(m_heldPaths.size()),
      m_next(std::min(start.chunks, m_index.chunks.size())),
      m_written(start.written),
      m_digest(start.digest) {
    // Chunks end at full flush points: each is raw deflate without a history.
    if (m_compressed) m_inflateReady = inflateInit2(&m_inflate, -MAX_WBITS) == Z_OK;
}

DeltaAssembly::~DeltaAssembly() {
    if (m_inflateReady) inflateEnd(&m_inflate);
}

size_t DeltaAssembly::NextFetched() const {
    size_t chunk = m_next;
    while (chunk < m_plan.fetched.size() && !m_plan.fetched[chunk]) ++chunk;
    return chunk;
}

bool DeltaAssembly::Add(const uint8_t* data, size_t size) {
    while (size > 0 && !m_failed) {
        const size_t chunk = NextFetched();
        // More bytes than the plan fetches.
        if (chunk == m_index.chunks.size()) {
            m_failed = true;
            break;
        }
        const size_t want = m_index.chunks[chunk].storedLength - m_stored.size();
        const size_t take = std::min(want, size);
        m_stored.insert(m_stored.end(), data, data + take);
        data += take;
        size -= take;
        if (take == want && !(CopyHeldUpTo(chunk) && TakeFetchedChunk())) m_failed = true;
    }
    return !m_failed;
}

bool DeltaAssembly::Finish() {
    if (m_failed || !m_stored.empty() || NextFetched() != m_index.chunks.size() ||
        !CopyHeldUpTo(m_index.chunks.size()))
        return false;
    m_hashing.Drain();
    return m_written == m_index.contentLength && m_digest.Hex() == HexOf(m_index.contentSha256);
}

// Writes the held chunks from the next one up to end, from the installed file.
bool DeltaAssembly::CopyHeldUpTo(size_t end) {
    for (; m_next < end; ++m_next) {
        const ChunkEntry& chunk = m_index.chunks[m_next];
        const auto held = m_held.find(chunk.hash);
        if (held == m_held.end() || held->second.length != chunk.contentLength ||
            held->second.file >= m_heldFiles.size())
            return false;
        std::ifstream& file = m_heldFiles[held->second.file];
        if (!file.is_open())
            file.open(platform::PathFromUtf8(m_heldPaths[held->second.file]), std::ios::binary);
        m_content.resize(chunk.contentLength);
        file.seekg(static_cast<std::streamoff>(held->second.offset));
        file.read(reinterpret_cast<char*>(m_content.data()),
                  static_cast<std::streamsize>(m_content.size()));
        if (!file || !Emit(m_content.data(), m_content.size())) return false;
    }
    return true;
}

// The stored bytes of the next chunk are all there: its content, checked.
bool DeltaAssembly::TakeFetchedChunk() {
    const ChunkEntry& chunk = m_index.chunks[m_next];
    if (m_compressed) {
        if (!m_inflateReady || inflateReset(&m_inflate) != Z_OK) return false;
        // A byte of room beyond the chunk's length lets zlib read on through the
        // flush marker that ends the chunk's bytes.
        m_content.resize(chunk.contentLength + size_t{1});
        m_inflate.next_in = m_stored.data();
        m_inflate.avail_in = static_cast<uInt>(m_stored.size());
        m_inflate.next_out = m_content.data();
        m_inflate.avail_out = static_cast<uInt>(m_content.size());
        const int result = inflate(&m_inflate, Z_SYNC_FLUSH);
        // Exactly its length from exactly its bytes: a chunk that inflates to more
        // fills the spare byte, one that inflates to less leaves more room.
        if ((result != Z_OK && result != Z_BUF_ERROR && result != Z_STREAM_END) ||
            m_inflate.avail_in != 0 || m_inflate.avail_out != 1)
            return false;
        m_content.pop_back();
    } else {
        m_content.assign(m_stored.begin(), m_stored.end());
        if (m_content.size() != chunk.contentLength) return false;
    }
    m_stored.clear();
    if (ChunkHashOf(m_content.data(), m_content.size()) != chunk.hash) return false;
    ++m_next;
    return Emit(m_content.data(), m_content.size());
}

bool DeltaAssembly::Emit(const uint8_t* data, size_t size) {
    m_hashing.Add(data, size);
    m_written += size;
    return m_writer(data, size);
}
