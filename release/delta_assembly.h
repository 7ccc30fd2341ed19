#pragma once
// Makes a file's new content, in order, out of the chunks that files at hand
// hold (its installed version, what an earlier run kept of the new content) and
// the bytes of the chunks fetched: each fetched chunk must inflate
// alone (or, from a plain payload, stand as it is) to exactly its length and
// hash, and the whole content must have the index's length and SHA-256.
// Nothing says the content is good until Finish has said so.
//
// One thread at a time, the download's worker; no call blocks beyond the
// installed file's reads and the writer.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "release/chunk_index.h"
#include "release/delta_plan.h"
#include "release/held_chunks.h"
#include "release/piece_pipeline.h"
#include "signing/sha256_digest.h"

// Where an assembly begins when the content's first chunks are written already:
// how many, their length, and the SHA-256 of their content.
struct AssemblyStart {
    size_t chunks = 0;
    uint64_t written = 0;
    Sha256Digest digest;
};

class DeltaAssembly {
public:
    // Takes each piece of content in order; false stops the assembly.
    using ContentWriter = std::function<bool(const uint8_t* data, size_t size)>;

    // plan was made from index and held, which the files at heldPaths gave (a
    // chunk's file numbers its path there). compressed: the fetched bytes are
    // raw deflate. The writer gets the content from start on.
    DeltaAssembly(ChunkIndex index, DeltaPlan plan, HeldChunks held,
                  std::vector<std::string> heldPaths, bool compressed, ContentWriter writer,
                  AssemblyStart start = {});
    ~DeltaAssembly();
    DeltaAssembly(const DeltaAssembly&) = delete;
    DeltaAssembly& operator=(const DeltaAssembly&) = delete;

    // The next bytes of the planned ranges, in order. False once a chunk does not
    // check out or the content cannot be written; the assembly is then useless.
    bool Add(const uint8_t* data, size_t size);
    // After the last range: true when the content is whole and checked.
    bool Finish();

private:
    bool CopyHeldUpTo(size_t end);
    bool TakeFetchedChunk();
    bool Emit(const uint8_t* data, size_t size);
    size_t NextFetched() const;

    const ChunkIndex m_index;
    const DeltaPlan m_plan;
    const HeldChunks m_held;
    const std::vector<std::string> m_heldPaths;
    const bool m_compressed;
    ContentWriter m_writer;
    // Opened as their first chunk is needed, by file number.
    std::vector<std::ifstream> m_heldFiles;
    z_stream m_inflate{};
    bool m_inflateReady = false;
    // The next chunk of the content to write.
    size_t m_next = 0;
    // The stored bytes of the fetched chunk under way, and its content.
    std::vector<uint8_t> m_stored;
    std::vector<uint8_t> m_content;
    uint64_t m_written = 0;
    // The content's hash is taken on the pipeline's thread: it costs more than
    // everything else the assembly does.
    Sha256Digest m_digest;
    PiecePipeline m_hashing{
        [this](const std::vector<uint8_t>& piece) { m_digest.Add(piece.data(), piece.size()); }};
    bool m_failed = false;
};
