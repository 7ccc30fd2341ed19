// A large download cut short keeps its content beside its target with a record
// of what it is and how much of it is on the disk; the next run goes on from it
// for the same item and version, and deletes it otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "release/file_key.h"
#include "session/incoming_file.h"
#include "session/kept_partials.h"
#include "session/partial_keeper.h"
#include "session/partial_record.h"
#include "session/stale_file_sweep.h"
#include "signing/sha256_digest.h"
#include "tests/support/temp_folder.h"
#include "tests/support/zlib_payload.h"

namespace {

using namespace std::chrono_literals;

// Distinct, position-dependent bytes, so that a misplaced piece shows.
std::string Pattern(size_t size, unsigned seed = 1) {
    // Each byte takes bits 13 to 20 of its scaled position: with seed 1, byte 0 is 0 and byte 1 is
    // 2654435762 >> 13 = 324027, whose low eight bits are 187.
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 2654435761u + seed) >> 13);
    return bytes;
}

// Cuts the bytes as a network might: 3 MiB arrive as 31 pieces of 100000 bytes and one of 45728. A
// failed ASSERT leaves only this helper, so the calling test goes on to its own checks.
void Append(IncomingFile& file, const std::string& bytes, size_t pieceSize = 100000) {
    for (size_t offset = 0; offset < bytes.size(); offset += pieceSize)
        ASSERT_FALSE(file.Append(reinterpret_cast<const uint8_t*>(bytes.data()) + offset,
                                 std::min(pieceSize, bytes.size() - offset)));
}

std::string Sha256Of(const std::string& bytes) {
    return Sha256Hex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Fills only what names the item. The validators and counts keep their defaults until a test sets
// them.
PartialRecord RecordOf(const std::string& name, const std::string& version) {
    PartialRecord record;
    record.name = name;
    record.version = version;
    record.url = "http://updates.example/download/Quilloupdate/" + name;
    return record;
}

TEST(PartialRecord, ReadsBackWhatWasSavedAndNothingElse) {
    TempFolder folder;
    // Quotes, an ampersand, angle brackets and letters beyond ASCII must all survive being written
    // into XML attributes and read back.
    PartialRecord record = RecordOf("data/地图 & \"城堡\".pak", "v<2>");
    record.etag = "\"6650a1-4000000\"";
    record.lastModified = "Fri, 24 May 2024 09:12:01 GMT";
    // 5 << 32 is 21474836480, too large for 32 bits, and the durable count is one less, so a count
    // cut to 32 bits or mixed up with the other would show.
    record.length = uint64_t{5} << 32;
    record.durable = (uint64_t{5} << 32) - 1;
    // Save also stamps the record it is called on, which is why the loaded record can be compared
    // with it as a whole, saved time included.
    ASSERT_FALSE(record.Save(folder / "r.xml"));
    EXPECT_GT(record.saved, 1'600'000'000) << "stamped with the present time";
    EXPECT_EQ(PartialRecord::Load(folder / "r.xml"), record);

    const std::string saved = ReadFileBytes(folder / "r.xml");
    // The attribute exactly as Save writes it. The damaged copies below look it up and replace it;
    // were it not found, replace would throw rather than let a case pass with an undamaged file.
    const std::string durable = "durable=\"" + std::to_string(record.durable) + "\"";
    // Each text must be refused as a whole. A count of -1 must not wrap round to a huge number,
    // and "12k" must not be read as 12.
    for (const auto& [name, text] : std::vector<std::pair<const char*, std::string>>{
             {"missing", {}},
             {"not XML", "partial durable=12"},
             {"cut short", saved.substr(0, saved.size() / 2)},
             {"another element", "<item name=\"a\" version=\"1\"/>"},
             {"a negative count",
              std::string(saved).replace(saved.find(durable), durable.size(), "durable=\"-1\"")},
             {"a count with text after it",
              std::string(saved).replace(saved.find(durable), durable.size(), "durable=\"12k\"")},
         }) {
        SCOPED_TRACE(name);
        if (text.empty())
            std::filesystem::remove(folder / "bad.xml");
        else
            WriteFileBytes(folder / "bad.xml", text);
        EXPECT_FALSE(PartialRecord::Load(folder / "bad.xml"));
    }
}

// What the sweep found is kept for the manifest to claim, or deleted at once.
TEST(KeptPartials, KeepsWhatTheManifestMayClaimAndDeletesTheRest) {
    // Taken once and also handed to KeptPartials, so that the ages in the cases and the age it
    // works out start from the same moment.
    const auto now = std::chrono::system_clock::now();
    const auto seconds = [](std::chrono::system_clock::time_point time) {
        return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
    };
    // The record on the disk is always for data/a.pak, version 2; the cases vary its age, whether
    // each of the two files is there, and what is claimed.
    struct Case {
        const char* name;
        bool content;
        std::optional<int64_t> saved;  // none: no record; 0: one that does not read
        std::string claimName;
        std::string claimVersion;
        bool claimed;
        bool survives;
    };
    // Six days is still claimed and eight is not, so the limit lies between them; a time two days
    // ahead is refused too. "data/./a.pak" leads to the same file, yet the name must equal the
    // recorded one letter for letter.
    const Case cases[] = {
        {"the same name and version", true, seconds(now - 1h), "data/a.pak", "2", true, true},
        {"six days old", true, seconds(now - 24h * 6), "data/a.pak", "2", true, true},
        {"another version", true, seconds(now), "data/a.pak", "3", false, false},
        {"another name landing on the file", true, seconds(now), "data/./a.pak", "2", false, false},
        {"eight days old", true, seconds(now - 24h * 8), "data/a.pak", "2", false, false},
        {"saved two days ahead", true, seconds(now + 48h), "data/a.pak", "2", false, false},
        {"content without a record", true, std::nullopt, "data/a.pak", "2", false, false},
        {"a record without content", false, seconds(now), "data/a.pak", "2", false, false},
        {"a record that does not read", true, 0, "data/a.pak", "2", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string target = folder / "data/a.pak";
        std::filesystem::create_directories(folder / "data");
        if (c.content) WriteFileBytes(PartialContentPath(target), "kept bytes");
        // An optional without a value does not equal 0, so the case without a record skips both
        // branches and writes none.
        if (c.saved == 0) {
            WriteFileBytes(PartialRecordPath(target), "<partial");
        } else if (c.saved) {
            PartialRecord record = RecordOf("data/a.pak", "2");
            // Ten is the length of "kept bytes", so the count agrees with the content.
            record.durable = 10;
            ASSERT_FALSE(record.Save(PartialRecordPath(target)));
            // Save stamps the present time, so an older or later record is made by saving first
            // and then changing the saved attribute in the file's text.
            const std::string saved = "saved=\"" + std::to_string(record.saved) + "\"";
            std::string text = ReadFileBytes(PartialRecordPath(target));
            text.replace(text.find(saved), saved.size(),
                         "saved=\"" + std::to_string(*c.saved) + "\"");
            WriteFileBytes(PartialRecordPath(target), text);
        }

        // The sweep comes first: what DeleteStaleFiles returns for this folder is what
        // KeptPartials has to offer.
        KeptPartials kept(folder.Path(), DeleteStaleFiles(folder.Path()), now);
        // The key is that of the installed file in each case, so a claim under another name still
        // finds the entry and is refused by its record.
        const std::optional<PartialRecord> claimed =
            kept.Claim(InstalledFileKey("data/a.pak"), c.claimName, c.claimVersion);
        // Called after the claim, since whatever has not been claimed by now is deleted.
        kept.DeleteUnclaimed();

        EXPECT_EQ(claimed.has_value(), c.claimed);
        if (claimed) {
            EXPECT_EQ(claimed->durable, 10u);
        }
        // Content and record share one fate: a half without its partner is of no use to a later
        // run, so neither may stay alone.
        EXPECT_EQ(PathExists(PartialContentPath(target)), c.survives);
        EXPECT_EQ(PathExists(PartialRecordPath(target)), c.survives);
    }
}

// The keeper records a count only once what it counts is on the disk, and a disk
// that refuses the flush gets no record at all.
TEST(PartialKeeper, RecordsACountOnlyAfterItsBytesWereFlushed) {
    for (const bool flushes : {true, false}) {
        SCOPED_TRACE(flushes ? "a disk that flushes" : "a disk that refuses");
        // The mutex and everything else the callbacks use are declared before the keeper, so they
        // outlive it. The callbacks may run while the test is reading events, hence the lock.
        std::mutex mutex;
        std::vector<std::string> events;
        std::atomic<uint64_t> written{0};
        std::atomic<int> flushCalls{0};
        {
            PartialKeeper keeper(
                [&] {
                    std::lock_guard lock(mutex);
                    // Logs the count as it stands when the flush happens, so the expected text
                    // also shows that the bytes were already counted by then.
                    events.push_back("flush " + std::to_string(written.load()));
                    ++flushCalls;
                    return flushes ? std::error_code() : std::make_error_code(std::errc::io_error);
                },
                [&](uint64_t durable) {
                    std::lock_guard lock(mutex);
                    events.push_back("record " + std::to_string(durable));
                },
                0);
            // Set before Wrote, because the flush callback reads it. The other way round, a prompt
            // flush could log 0.
            written = 3 * PartialKeeper::kStep;
            keeper.Wrote(written);
            // Waits for the events rather than for a fixed time. If they do not come within 30
            // seconds the loop just ends and the comparison below fails.
            const auto deadline = std::chrono::steady_clock::now() + 30s;
            while (std::chrono::steady_clock::now() < deadline) {
                {
                    std::lock_guard lock(mutex);
                    // A refused flush has no record to wait for, so one event is enough there.
                    if (events.size() >= (flushes ? 2u : 1u)) break;
                }
                std::this_thread::sleep_for(1ms);
            }
        }
        const std::string count = std::to_string(3 * PartialKeeper::kStep);
        const std::vector<std::string> expected =
            flushes ? std::vector<std::string>{"flush " + count, "record " + count}
                    : std::vector<std::string>{"flush " + count};
        // Compared after the keeper is destroyed, so a second flush, or a record written on its
        // way out after a refusal, would show as an extra event.
        EXPECT_EQ(events, expected);
    }
}

// A kept download cut short leaves its content beside the target, and a record
// naming the item, the address, the answer's validators and a count of bytes
// that the content holds exactly as they arrived.
TEST(IncomingFile, AKeptDownloadCutShortLeavesItsContentAndARecordOfIt) {
    TempFolder folder;
    WriteFileBytes(folder / "a.pak", "old content");
    // Of these 5 MiB only the first 3 arrive, so the record's length and its durable count have to
    // differ.
    const std::string body = Pattern(5 << 20);
    {
        IncomingFile file(folder / "a.pak", {}, std::nullopt, RecordOf("a.pak", "2"));
        // The answer's validators and length are given before the first bytes, so that they are
        // known by the time a record is written.
        file.Answered("\"e1\"", "Fri, 24 May 2024 09:12:01 GMT", body.size());
        Append(file, body.substr(0, 3 << 20));
    }
    // The inner scope ended without Finish. Unlike a download without a record, this one leaves
    // its content in place when destroyed.
    EXPECT_EQ(NamesIn(folder.Path()),
              (std::vector<std::string>{"a.pak", "a.pak.partial.del", "a.pak.partial.xml.del"}));
    EXPECT_EQ(ReadFileBytes(folder / "a.pak"), "old content");
    const std::optional<PartialRecord> record =
        PartialRecord::Load(PartialRecordPath(folder / "a.pak"));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->name, "a.pak");
    EXPECT_EQ(record->version, "2");
    EXPECT_EQ(record->url, RecordOf("a.pak", "2").url);
    EXPECT_EQ(record->etag, "\"e1\"");
    EXPECT_EQ(record->lastModified, "Fri, 24 May 2024 09:12:01 GMT");
    EXPECT_EQ(record->length, body.size());
    const std::string kept = ReadFileBytes(PartialContentPath(folder / "a.pak"));
    // How much was flushed before the end is not fixed, so the count is only bounded: more than
    // nothing, and no more than the content holds.
    EXPECT_GT(record->durable, 0u);
    EXPECT_LE(record->durable, kept.size());
    // Compared inside EXPECT_TRUE, so that a failure does not print megabytes of bytes.
    EXPECT_TRUE(kept == body.substr(0, kept.size()));
}

// The next run's download goes on from the recorded bytes (those after them are
// not trusted), hashed with them, and installs the whole; one that must start
// over forgets the kept bytes on the disk before it writes any of its own.
TEST(IncomingFile, GoesOnFromTheKeptBytesOrForgetsThem) {
    const std::string body = Pattern(3 << 20);
    // One of the three MiB is on record; the content file holds that and 19 bytes more.
    const uint64_t durable = 1 << 20;
    for (const bool startsOver : {false, true}) {
        SCOPED_TRACE(startsOver ? "starting over" : "going on");
        TempFolder folder;
        const std::string target = folder / "a.pak";
        // The surplus stands for bytes written but never recorded. If the download went on after
        // them instead of after the first MiB, the installed file would differ from the body.
        WriteFileBytes(PartialContentPath(target), body.substr(0, durable) + "bytes not on record");
        PartialRecord record = RecordOf("a.pak", "2");
        record.etag = "\"e1\"";
        record.length = body.size();
        record.durable = durable;
        // Saved to the disk as well as handed to the constructor, because the branch that starts
        // over reads the file back.
        ASSERT_FALSE(record.Save(PartialRecordPath(target)));

        IncomingFile file(target, Sha256Of(body), std::nullopt, record);
        // Tells what a request for the rest needs: where to go on, how long the whole is, and the
        // validator showing that it is still the same file.
        const std::optional<HeldBody> held = file.Held();
        ASSERT_TRUE(held);
        EXPECT_EQ(held->length, durable);
        EXPECT_EQ(held->total, body.size());
        EXPECT_EQ(held->etag, "\"e1\"");
        // The digest covers the recorded bytes alone, without the surplus, so hashing can go on
        // from there with the bytes still to come.
        EXPECT_EQ(held->digest.Hex(), Sha256Of(body.substr(0, durable)));
        if (startsOver) {
            ASSERT_FALSE(file.Restart());
            // Read before any new byte is appended. With the old count still on the disk, a run
            // cut short here would leave a record vouching for bytes that are being overwritten.
            EXPECT_EQ(PartialRecord::Load(PartialRecordPath(target))->durable, 0u);
            Append(file, body);
        } else {
            // Only the last 2 MiB are handed over; the first comes from the disk.
            Append(file, body.substr(durable));
        }
        file.Finish();
        // The expected hash is that of the whole body, so it matches only if kept and new bytes
        // were hashed once each and in order.
        EXPECT_TRUE(file.MatchesExpectedHash());
        EXPECT_EQ(file.Resumed(), !startsOver);
        ASSERT_EQ(file.Install("veltrin").kind, WriteOutcome::Kind::Written);
        EXPECT_TRUE(ReadFileBytes(target) == body);
        // Install has taken the partial content and its record away along with putting the file in
        // place.
        EXPECT_EQ(NamesIn(folder.Path()), std::vector<std::string>{"a.pak"});
    }
}

// Kept bytes that cannot be what the record says are not gone on from.
TEST(IncomingFile, KeptBytesThatCannotBeTheRecordedOnesAreNotHeld) {
    struct Case {
        const char* name;
        std::string kept;
        uint64_t durable;
        uint64_t length;
        const char* target;
    };
    const std::string body = Pattern(1 << 20);
    // In turn: 1000 bytes cannot hold the 2000 on record; a count of 0 leaves nothing to go on
    // from; a count equal to the length leaves nothing to ask for; and a .zlib target is not gone
    // on from, although its counts agree.
    const Case cases[] = {
        {"fewer bytes than recorded", body.substr(0, 1000), 2000, body.size(), "a.pak"},
        {"no bytes recorded", body.substr(0, 1000), 0, body.size(), "a.pak"},
        {"the whole body already", body, body.size(), body.size(), "a.pak"},
        {"a compressed payload", body.substr(0, 1000), 1000, body.size(), "a.pak.zlib"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        // Kept content lies beside the installed name, so a.pak and a.pak.zlib lead to the same
        // partial file.
        const std::string installed = folder / "a.pak";
        WriteFileBytes(PartialContentPath(installed), c.kept);
        PartialRecord record = RecordOf(c.target, "2");
        // Set in each case, so that a missing validator cannot be the reason for the refusal.
        record.etag = "\"e1\"";
        record.durable = c.durable;
        record.length = c.length;
        // The record is handed over directly and none is saved, so the decision rests on it and
        // the content file alone.
        IncomingFile file(folder / c.target, {}, std::nullopt, record);
        EXPECT_FALSE(file.Held());
    }
}

// A kept payload that turns out damaged goes, content and record.
TEST(IncomingFile, AKeptPayloadThatDoesNotInflateLeavesNothing) {
    TempFolder folder;
    std::string payload = ZlibPayload(Pattern(2 << 20));
    // The middle byte is damaged, so about a MiB of payload order comes before it and the start
    // still inflates.
    payload[payload.size() / 2] ^= 0x55;
    IncomingFile file(folder / "a.pak.zlib", {}, std::nullopt, RecordOf("a.pak.zlib", "2"));
    file.Answered("\"e1\"", {}, payload.size());
    // The helper asserts that each Append succeeds: damage is not reported there but by Install.
    Append(file, payload);
    file.Finish();
    EXPECT_EQ(file.Install("veltrin").kind, WriteOutcome::Kind::Corrupt);
    // Checked while the file object still exists. Keeping this content would only let a later run
    // go on from damaged bytes.
    EXPECT_EQ(NamesIn(folder.Path()), std::vector<std::string>{});
}

}  // namespace
