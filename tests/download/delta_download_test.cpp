// A changed large file fetched as ranges of its payload, through the real engine
// against the tests' server: the new content comes out exact for every kind of
// edit, every way the ranges can go wrong ends with the whole payload instead,
// and in a signed release nothing that fails its hashes is ever installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>

#include "session/incoming_file.h"
#include "signing/sha256_digest.h"
#include "tests/download/download_fixture.h"
#include "tests/tools/publisher_fixture.h"
#include "tools/publish/publisher.h"

namespace {

using testsupport::CannedReply;

constexpr char kServed[] = "/srv/";

// Text that compresses about threefold and never repeats itself: words drawn
// at random. (Text that repeats with a short period has no cut points of its
// own, so its chunks fall at the maximum length like fixed blocks.)
std::string Prose(size_t size, unsigned seed) {
    static const char* const kWords[] = {"castle ", "dragon ", "level ", "quest ",
                                         "sword ",  "gold ",   "map ",   "the ",
                                         "of ",     "and ",    "a ",     "\n"};
    std::mt19937 generator(seed);
    std::string text;
    while (text.size() < size) text += kWords[generator() % std::size(kWords)];
    text.resize(size);
    return text;
}

// Half bytes that do not compress, half text that does.
std::string Archive(unsigned seed) { return RandomBytes(2 << 20, seed) + Prose(2 << 20, seed); }

std::string Sha256Of(const std::string& bytes) {
    return Sha256Hex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// A published file as the server folder holds it.
struct Published {
    std::string payloadName;
    std::string payload;
    std::string index;
};

class DeltaDownload : public DownloadFixture {
public:
    // Publishes content as data/world.pak, in chunks, compressed or not.
    Published PublishFile(const std::string& content, bool compressed) {
        publisher.Put("QuilloGameCenter.exe", "#!/bin/sh\n");
        publisher.Put("data/world.pak", content);
        const PublisherRun run = publisher.Publish(
            {"--delta-above", "1M", "--compress", compressed ? "always" : "never"});
        EXPECT_EQ(run.status, kPublished) << run.err;
        const std::string name = compressed ? "data/world.pak.zlib" : "data/world.pak";
        return {name, ReadFileBytes(publisher.ServerFile(name)),
                ReadFileBytes(publisher.ServerFile("data/world.pak.zlib.chunks"))};
    }

    std::string Url(const std::string& name) const { return server.Origin() + kServed + name; }
    std::string Target() const { return program / "data/world.pak"; }

    void ServeIndex(const std::string& index) {
        server.Route(std::string(kServed) + "data/world.pak.zlib.chunks",
                     {CannedReply{.body = index, .acceptsRanges = true}});
    }
    void ServePayload(const Published& published, std::vector<CannedReply> replies) {
        server.Route(kServed + published.payloadName, std::move(replies));
    }
    void ServeHonestly(const Published& published) {
        ServeIndex(published.index);
        ServePayload(published, {CannedReply{.body = published.payload, .acceptsRanges = true}});
    }

    // Puts the installed version in place, then downloads the published one into
    // the file beside it. The incoming file once the download has ended. With a
    // payload's hash, as a signed run asks for it: no longer than its size.
    std::shared_ptr<IncomingFile> Download(const Published& published, const std::string& installed,
                                           const std::string& payloadSha256 = {},
                                           const std::string& indexSha256 = {}) {
        std::filesystem::create_directories(program / "data");
        WriteFileBytes(Target(), installed);
        auto incoming =
            std::make_shared<IncomingFile>(program / published.payloadName, payloadSha256,
                                           ChunkIndexSource{Url("data/world.pak.zlib.chunks"),
                                                            indexSha256, published.payload.size()});
        const std::optional<uint64_t> sizeLimit =
            payloadSha256.empty() ? std::nullopt : std::optional(published.payload.size());
        window->DownloadFile(Url(published.payloadName), published.payload.size(), payloadSha256,
                             incoming, sizeLimit);
        EXPECT_TRUE(log->WaitForEnd(Url(published.payloadName)));
        return incoming;
    }

    // Whether the download finished and installed its file.
    bool Installs(IncomingFile& incoming) {
        const std::string word = log->Word(Url(incoming_payload));
        if (word.empty() || word.back() != 'F' || !incoming.MatchesExpectedHash()) return false;
        return incoming.Install("veltrin").kind == WriteOutcome::Kind::Written;
    }

    // The requests for the payload, and how many of them asked for a range.
    size_t PayloadRequests(const Published& published, bool ranged) const {
        const auto requests = server.Requests();
        return static_cast<size_t>(
            std::count_if(requests.begin(), requests.end(), [&](const auto& r) {
                return r.path == kServed + published.payloadName &&
                       r.Header("Range").has_value() == ranged;
            }));
    }

    // Only the target is left in its folder: no temporary file stays behind.
    std::vector<std::string> DataFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(program / "data"))
            names.push_back(entry.path().filename().string());
        return names;
    }

    PublisherFixture publisher;
    TempFolder program;
    std::string incoming_payload;
};

struct Edit {
    const char* name;
    std::function<std::string(std::string)> apply;
};

const std::vector<Edit> kEdits = {
    {"one byte overwritten", [](std::string c) { return c.replace(1'500'000, 1, "#"); }},
    {"bytes inserted", [](std::string c) { return c.insert(700'000, RandomBytes(3000, 5)); }},
    {"bytes deleted", [](std::string c) { return c.erase(3'000'000, 20000); }},
    {"scattered edits of every kind",
     [](std::string c) {
         c.insert(100'000, "new");
         c.erase(2'200'000, 5000);
         return c.replace(3'900'000, 64, RandomBytes(64, 6));
     }},
    {"appended", [](std::string c) { return c + RandomBytes(40000, 7); }},
    {"cut short", [](std::string c) { return c.substr(0, c.size() - 300'000); }},
    {"same content", [](std::string c) { return c; }},
    {"all new", [](std::string) { return Archive(8); }},
};

TEST_F(DeltaDownload, MakesTheExactNewContentOutOfRangesForEveryEdit) {
    const std::string old = Archive(1);
    for (bool compressed : {true, false}) {
        for (const Edit& edit : kEdits) {
            SCOPED_TRACE(std::string(edit.name) + (compressed ? ", compressed" : ", plain"));
            const std::string content = edit.apply(old);
            const Published published = PublishFile(content, compressed);
            ServeHonestly(published);
            incoming_payload = published.payloadName;
            const auto requestsBefore = server.Requests().size();
            const auto incoming = Download(published, old);

            ASSERT_TRUE(Installs(*incoming)) << log->Word(Url(published.payloadName));
            EXPECT_TRUE(incoming->MadeFromRanges());
            EXPECT_TRUE(ReadFileBytes(Target()) == content);
            EXPECT_EQ(PayloadRequests(published, false), 0u) << "no whole payload";
            // Progress counts what was fetched: the index and the ranges.
            const auto notes = log->For(Url(published.payloadName));
            const int64_t fetched = notes.back().size;
            EXPECT_EQ(notes[notes.size() - 2].total, fetched);
            const std::string name(edit.name);
            if (name != "all new") {
                EXPECT_LT(static_cast<uint64_t>(fetched), published.payload.size() / 5) << fetched;
                EXPECT_LE(server.Requests().size() - requestsBefore, 4u);
            }
            log->entries.clear();
        }
    }
}

struct Fallback {
    const char* name;
    // Changes what the server answers, or what the player has installed.
    std::function<void(DeltaDownload&, const Published&, std::string& installed)> arrange;
};

CannedReply Payload(const Published& published) {
    return CannedReply{.body = published.payload, .acceptsRanges = true};
}

// The payload with a byte changed in every kilobyte after its header: any range
// of it holds one.
std::string Tampered(std::string payload) {
    for (size_t at = 8; at < payload.size(); at += 1024)
        payload[at] = static_cast<char>(~payload[at]);
    return payload;
}

TEST_F(DeltaDownload, FallsBackToTheWholePayloadWheneverRangesDoNotServe) {
    const std::vector<Fallback> fallbacks = {
        {"a server that ignores ranges",
         [](DeltaDownload& t, const Published& p, std::string&) {
             t.ServePayload(p, {CannedReply{.body = p.payload}});
         }},
        {"416 to a range",
         [](DeltaDownload& t, const Published& p, std::string&) {
             CannedReply unsatisfiable = Payload(p);
             unsatisfiable.rangeFault = CannedReply::RangeFault::Unsatisfiable;
             t.ServePayload(p, {unsatisfiable});
         }},
        {"a range other than asked",
         [](DeltaDownload& t, const Published& p, std::string&) {
             CannedReply shifted = Payload(p);
             shifted.rangeFault = CannedReply::RangeFault::ShiftedByOne;
             t.ServePayload(p, {shifted});
         }},
        {"a range of a body of another size",
         [](DeltaDownload& t, const Published& p, std::string&) {
             CannedReply other = Payload(p);
             other.rangeFault = CannedReply::RangeFault::WrongTotal;
             t.ServePayload(p, {other});
         }},
        {"a chunk that does not hash right",
         [](DeltaDownload& t, const Published& p, std::string&) {
             CannedReply bad = Payload(p);
             bad.body = Tampered(p.payload);
             t.ServePayload(p, {bad, Payload(p)});
         }},
        {"a range cut short",
         [](DeltaDownload& t, const Published& p, std::string&) {
             CannedReply cut = Payload(p);
             cut.cutAfter = 100;
             t.ServePayload(p, {cut, Payload(p)});
         }},
        {"no index", [](DeltaDownload& t, const Published&, std::string&) { t.ServeIndex({}); }},
        {"a damaged index",
         [](DeltaDownload& t, const Published& p, std::string&) {
             std::string index = p.index;
             index[index.size() / 2] ^= 1;
             t.ServeIndex(index);
         }},
        {"no installed file to take chunks from",
         [](DeltaDownload& t, const Published&, std::string&) {
             std::filesystem::remove(t.Target());
         }},
    };
    const std::string old = Archive(1);
    std::string content = old;
    content.insert(1'000'000, "inserted");
    const Published published = PublishFile(content, true);
    incoming_payload = published.payloadName;
    for (const Fallback& fallback : fallbacks) {
        SCOPED_TRACE(fallback.name);
        ServeHonestly(published);
        std::string installed = old;
        fallback.arrange(*this, published, installed);
        const bool removesInstalled = std::string(fallback.name).starts_with("no installed");
        std::shared_ptr<IncomingFile> incoming;
        if (removesInstalled) {
            std::filesystem::create_directories(program / "data");
            incoming = std::make_shared<IncomingFile>(
                program / published.payloadName, std::string(),
                ChunkIndexSource{Url("data/world.pak.zlib.chunks"), {}, published.payload.size()});
            window->DownloadFile(Url(published.payloadName), published.payload.size(), {},
                                 incoming);
            ASSERT_TRUE(log->WaitForEnd(Url(published.payloadName)));
        } else {
            incoming = Download(published, installed);
        }
        ASSERT_TRUE(Installs(*incoming)) << log->Word(Url(published.payloadName));
        EXPECT_FALSE(incoming->MadeFromRanges());
        EXPECT_TRUE(ReadFileBytes(Target()) == content);
        EXPECT_EQ(DataFolder(), std::vector<std::string>{"world.pak"});
        log->entries.clear();
    }
}

// A kept download of a chunked payload goes on from the chunks its content holds
// in place, with or without the installed version beside it: only the chunks
// it lacks are fetched, and the content comes out exact. Kept bytes that are not
// the content's chunks stand for nothing, nor do those past the record.
TEST_F(DeltaDownload, GoesOnFromTheChunksAKeptDownloadHoldsInPlace) {
    const std::string old = Archive(1);
    std::string content = old;
    content.insert(1'000'000, "inserted");
    content.replace(3'000'000, 100, RandomBytes(100, 9));
    const size_t half = content.size() / 2;
    struct Case {
        const char* name;
        bool installed;
        std::string kept;
        bool resumed;
        double mostFetched;  // of the payload
    };
    const Case cases[] = {
        {"half kept, nothing installed", false, content.substr(0, half), true, 0.6},
        {"half kept beside the old version", true, content.substr(0, half), true, 0.2},
        {"kept bytes of another content", false, Archive(5).substr(0, half), false, 1.1},
    };
    for (const bool compressed : {true, false}) {
        const Published published = PublishFile(content, compressed);
        incoming_payload = published.payloadName;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (compressed ? ", compressed" : ", plain"));
            ServeHonestly(published);
            std::filesystem::remove_all(program / "data");
            std::filesystem::create_directories(program / "data");
            if (c.installed) WriteFileBytes(Target(), old);
            WriteFileBytes(PartialContentPath(Target()), c.kept + "bytes past the record");
            PartialRecord record;
            record.name = published.payloadName;
            record.version = "2";
            record.url = Url(published.payloadName);
            record.durable = c.kept.size();
            const auto incoming = std::make_shared<IncomingFile>(
                program / published.payloadName, std::string(),
                ChunkIndexSource{Url("data/world.pak.zlib.chunks"), {}, published.payload.size()},
                record);
            window->DownloadFile(Url(published.payloadName), published.payload.size(), {},
                                 incoming);
            ASSERT_TRUE(log->WaitForEnd(Url(published.payloadName)));

            ASSERT_TRUE(Installs(*incoming)) << log->Word(Url(published.payloadName));
            EXPECT_TRUE(incoming->MadeFromRanges());
            EXPECT_EQ(incoming->Resumed(), c.resumed);
            EXPECT_TRUE(ReadFileBytes(Target()) == content);
            EXPECT_LT(static_cast<double>(log->reports[Url(published.payloadName)].bytes),
                      c.mostFetched * static_cast<double>(published.payload.size()));
            EXPECT_EQ(DataFolder(), std::vector<std::string>{"world.pak"});
            log->entries.clear();
        }
    }
}

// In a signed release the manifest names the payload's and the index's hashes:
// an index that is not the one named is not used, and a payload that is not
// the one named is never installed, whichever way it came. Plain payloads of
// one size, so that only the hashes tell the forged release from the real one.
TEST_F(DeltaDownload, ASignedReleaseInstallsOnlyWhatItsHashesVouchFor) {
    const std::string old = Archive(1);
    std::string content = old;
    content.replace(2'500'000, 100, RandomBytes(100, 3));
    const Published forged = PublishFile(Archive(4), false);
    const Published published = PublishFile(content, false);
    ASSERT_EQ(forged.payload.size(), published.payload.size());
    incoming_payload = published.payloadName;
    const std::string payloadSha256 = Sha256Of(published.payload);
    const std::string indexSha256 = Sha256Of(published.index);

    struct Case {
        const char* name;
        std::string index;
        std::string payload;
        bool installs;
    };
    const Case cases[] = {
        {"the index vouched for", published.index, published.payload, true},
        {"another release's index", forged.index, published.payload, true},
        {"a tampered payload", published.index, Tampered(published.payload), false},
        {"another release's index and payload", forged.index, forged.payload, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServeIndex(c.index);
        ServePayload(published, {CannedReply{.body = c.payload, .acceptsRanges = true}});
        const auto incoming = Download(published, old, payloadSha256, indexSha256);
        if (c.installs) {
            ASSERT_TRUE(Installs(*incoming)) << log->Word(Url(published.payloadName));
            EXPECT_EQ(incoming->MadeFromRanges(), c.index == published.index);
            EXPECT_TRUE(ReadFileBytes(Target()) == content);
        } else {
            EXPECT_EQ(log->Word(Url(published.payloadName)).back(), 'E');
            EXPECT_TRUE(ReadFileBytes(Target()) == old);
        }
        EXPECT_EQ(DataFolder(), std::vector<std::string>{"world.pak"});
        log->entries.clear();
    }
}

// A signed run holds a whole payload to its size; ranges are no whole payload.
// With every chunk new, the index and the ranges come to more than the payload,
// and still make the file.
TEST_F(DeltaDownload, ASignedFileOfAllNewChunksIsMadeFromRangesBeyondItsSize) {
    const std::string content = Archive(8);
    const Published published = PublishFile(content, false);
    ServeHonestly(published);
    incoming_payload = published.payloadName;

    const auto incoming =
        Download(published, Archive(1), Sha256Of(published.payload), Sha256Of(published.index));

    ASSERT_TRUE(Installs(*incoming)) << log->Word(Url(published.payloadName));
    EXPECT_TRUE(incoming->MadeFromRanges());
    EXPECT_GT(static_cast<uint64_t>(log->For(Url(published.payloadName)).back().size),
              published.payload.size());
    EXPECT_TRUE(ReadFileBytes(Target()) == content);
}

// Announced by hash, the index and the ranges come from the addresses their
// hashes name: bytes that cannot change between two requests, which no cache
// holds older. The payload under its name here is one a stale cache kept, whose
// ranges would not check out. An index missing by hash is taken by its name.
TEST_F(DeltaDownload, RangesAreAskedOfThePayloadByItsHash) {
    const std::string old = Archive(1);
    const Published published = PublishFile(kEdits[3].apply(old), true);
    const std::string payloadHash = Sha256Of(published.payload);
    const std::string indexHash = Sha256Of(published.index);
    const std::string byHashPayload = std::string(kServed) + "by-hash/" + payloadHash;
    const std::string byHashIndex = std::string(kServed) + "by-hash/" + indexHash;
    server.Route(byHashPayload, {Payload(published)});
    ServeIndex(published.index);
    ServePayload(published,
                 {CannedReply{.body = Tampered(published.payload), .acceptsRanges = true}});
    incoming_payload = published.payloadName;
    for (const bool indexByHash : {false, true}) {
        SCOPED_TRACE(indexByHash ? "the index by its hash" : "the index by its name");
        if (indexByHash) server.Route(byHashIndex, {CannedReply{.body = published.index}});
        const size_t before = server.Requests().size();
        WriteFileBytes(Target(), old);
        const auto incoming = std::make_shared<IncomingFile>(
            program / published.payloadName, payloadHash,
            ChunkIndexSource{Url("data/world.pak.zlib.chunks"), indexHash, published.payload.size(),
                             Url("by-hash/" + indexHash)});
        const BodySources sources{.origins = {{{Url("by-hash/" + payloadHash), true},
                                               {Url(published.payloadName), false}}}};
        window->DownloadFile(Url(published.payloadName), published.payload.size(), payloadHash,
                             incoming, published.payload.size(), sources);
        ASSERT_TRUE(log->WaitForEnd(Url(published.payloadName)));

        ASSERT_TRUE(Installs(*incoming)) << log->Word(Url(published.payloadName));
        EXPECT_TRUE(incoming->MadeFromRanges());
        std::vector<std::string> asked;
        const auto requests = server.Requests();
        for (size_t i = before; i < requests.size(); ++i)
            asked.push_back(requests[i].path + (requests[i].Header("Range") ? " (range)" : ""));
        ASSERT_GE(asked.size(), 2u);
        const std::vector<std::string> index =
            indexByHash ? std::vector<std::string>{byHashIndex}
                        : std::vector<std::string>{
                              byHashIndex, kServed + std::string("data/world.pak.zlib.chunks")};
        EXPECT_EQ(std::vector<std::string>(asked.begin(), asked.begin() + index.size()), index);
        for (size_t i = index.size(); i < asked.size(); ++i)
            EXPECT_EQ(asked[i], byHashPayload + " (range)");
        log->entries.clear();
    }
}

}  // namespace
