// Where a run fetches from: the manifest from the first origin that gives it,
// each file from the manifest's origin, by its hash when the manifest announces
// hashes (then also from the origins after it), by its name otherwise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "signing/minisign_signer.h"
#include "signing/sha256_digest.h"
#include "tests/session/session_fixture.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/signing_key_pair.h"

namespace {

// Reported when the last origin has failed to give a manifest; the test compares the whole message
// list, so the text must match exactly.
const char kNoManifest[] = "下载更新出错，请检查网络然后重试";

std::string Hash(const std::string& body) {
    return Sha256Hex(reinterpret_cast<const uint8_t*>(body.data()), body.size());
}

// rootAttributes is pasted straight after the serial attribute, so a non-empty value has to begin
// with its own space, as kAnnounced does; each item brings its own line end.
std::string Manifest(const std::string& rootAttributes, const std::string& items) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root name=\"Quillo\" serial=\"1\"" +
           rootAttributes + ">\n" + items + "</root>\n";
}

// The size is fixed at 3, so these tests serve three-byte bodies. "new" and "old" are equally
// long, which leaves the hash as the only listed value that tells them apart.
std::string Item(const std::string& name, const std::string& extra) {
    return "<item name=\"" + name + "\" size=\"3\" version=\"2\" " + extra + "/>\n";
}

std::string HashOf(const std::string& body) { return "sha256=\"" + Hash(body) + "\""; }

constexpr char kAnnounced[] = " byhash=\"sha256\"";

// Turns places into strings that compare and print easily in a failed expectation; the suffix
// carries the immutable flag, so a wrong flag fails the comparison as a wrong address does.
std::vector<std::string> Urls(const std::vector<BodySource>& places) {
    std::vector<std::string> urls;
    for (const BodySource& place : places)
        urls.push_back(place.url + (place.immutable ? " (immutable)" : ""));
    return urls;
}

// Keeps one inner list per origin, in order, so a comparison also checks which origin an address
// belongs to and which is tried first.
std::vector<std::vector<std::string>> Urls(const BodySources& sources) {
    std::vector<std::vector<std::string>> urls;
    for (const std::vector<BodySource>& origin : sources.origins) urls.push_back(Urls(origin));
    return urls;
}

struct AddressCase {
    const char* label;
    std::string rootAttributes;
    std::string item;  // of "a.dat", whose payload is "new"
    bool byHash;       // fetched by its hash (at by-hash/, then by name)
    bool hashChecked;  // its body must have the listed hash
};

// An unsigned release: only the announcement and a well-formed hash make a
// file come by its hash, and the hash is held to exactly then.
const AddressCase kAddressCases[] = {
    {"announced, with a hash", kAnnounced, Item("a.dat", HashOf("new")), true, true},
    {"announced, without a hash", kAnnounced, Item("a.dat", ""), false, false},
    {"announced, with a malformed hash", kAnnounced, Item("a.dat", "sha256=\"ABC\""), false, false},
    {"a hash, not announced", "", Item("a.dat", HashOf("new")), false, false},
    {"announced by a hash this updater does not know", " byhash=\"sha512\"",
     Item("a.dat", HashOf("new")), false, false},
};

TEST(FetchSources, AFileComesByItsHashExactlyWhenTheManifestAnnouncesItAndTheItemHasOne) {
    for (const AddressCase& c : kAddressCases) {
        SCOPED_TRACE(c.label);
        // Without a public key the session expects no signature, so the manifest alone is enough
        // and any hash check comes from the announcement.
        SessionFixture session(std::nullopt);
        session.Serve("update.xml", Manifest(c.rootAttributes, c.item));
        session.Serve("a.dat", "new");

        session.RunToEnd();

        const std::string url = session.FileUrl("a.dat");
        // By hash there is one origin with two places, the by-hash/ address and then the plain
        // name. By name the list of origins is empty, because the request's own address is the
        // only place.
        const std::vector<std::vector<std::string>> expected =
            c.byHash
                ? std::vector<std::vector<std::string>>{{session.FileUrl("by-hash/" + Hash("new")) +
                                                             " (immutable)",
                                                         url}}
                : std::vector<std::vector<std::string>>{};
        EXPECT_EQ(Urls(session.fetcher.sources[url]), expected);
        // The fetcher is told which hash to hold the body to only in the by-hash case; an empty
        // string means that none was passed, even where the item lists a well-formed one.
        EXPECT_EQ(session.fetcher.expectedSha256[url], c.hashChecked ? Hash("new") : "");
        EXPECT_EQ(ReadFileBytes(session.program / "a.dat"), "new");
    }
}

// A body whose hash the address names must have it, signed release or not.
TEST(FetchSources, AnUnsignedFileFetchedByHashThatArrivesOtherwiseIsReportedAndNotInstalled) {
    SessionFixture session(std::nullopt);
    session.Serve("update.xml", Manifest(kAnnounced, Item("a.dat", HashOf("new"))));
    // The body has the listed size of 3 but not the hash of "new", so a check of the length alone
    // would let it through.
    session.Serve("a.dat", "old");

    session.RunToEnd();

    EXPECT_EQ(session.host.messages,
              std::vector<std::string>{"下载文件[a.dat]出错，请检查网络然后重试"});
    EXPECT_FALSE(PathExists(session.program / "a.dat"));
}

TEST(FetchSources, AChunkIndexIsFetchedByItsHashFirstWhenAnnounced) {
    for (const bool announced : {true, false}) {
        SCOPED_TRACE(announced ? "announced" : "not announced");
        SessionFixture session(std::nullopt);
        WriteFileBytes(session.program / "a.pak", "old");
        // A well-formed hash that matches no served body; that is enough here, because the test
        // looks only at the addresses for the index and stops before an index is delivered.
        const std::string indexHash(64, 'c');
        session.Serve("update.xml", Manifest(announced ? kAnnounced : "",
                                             Item("a.pak", HashOf("new") +
                                                               " chunkindex=\"a.pak.zlib.chunks\" "
                                                               "chunkindexsha256=\"" +
                                                               indexHash + "\"")));
        // Answering a single request delivers the manifest and goes no further, so the request for
        // a.pak is on record with its index places while nothing has been downloaded for it.
        // RunToEnd would carry on past that point.
        session.run->Start();
        session.fetcher.AnswerNext(*session.run);

        std::vector<std::string> expected;
        if (announced) expected.push_back(session.FileUrl("by-hash/" + indexHash) + " (immutable)");
        expected.push_back(session.FileUrl("a.pak.zlib.chunks"));
        // The places of the index are recorded under the address of the file it describes, not
        // under the address of the index itself.
        EXPECT_EQ(Urls(session.fetcher.indexPlaces[session.FileUrl("a.pak")]), expected);
    }
}

// Three origins, the first of which gives no manifest.
class SeveralOrigins : public testing::Test {
protected:
    // The session takes its public key from m_keys, so m_keys has to be declared before session:
    // members are initialised in the order of declaration, whatever the order written here.
    explicit SeveralOrigins(std::optional<SigningKeyPair> keys = std::nullopt)
        : m_keys(std::move(keys)),
          session(m_keys ? std::optional(m_keys->publicKey) : std::nullopt) {
        // The constructor body runs after all members are built, origins included, so the run made
        // here is the first to see the three-origin setting.
        session.NextRun();
        session.InstallRecordingLobby();
    }

    static std::string At(const std::string& origin, const std::string& name) {
        return origin + "/download/Quilloupdate/" + name;
    }

    // The declared length equals the body's size, so the answer counts as a complete transfer.
    void ServeAt(const std::string& origin, const std::string& name, const std::string& body) {
        session.fetcher.Answer(At(origin, name),
                               ScriptedAnswer{.body = body, .declaredLength = body.size()});
    }

    // With keys, the signature is made over the same manifest bytes and served beside them;
    // without keys only the manifest is served. A test that wants a manifest lacking its signature
    // calls ServeAt directly.
    void ServeManifestAt(const std::string& origin, const std::string& manifest) {
        ServeAt(origin, "update.xml", manifest);
        if (m_keys)
            ServeAt(origin, "update.xml.minisig",
                    MinisignSign(m_keys->secret, manifest, "timestamp:1\tfile:update.xml\thashed"));
    }

    const std::string a = "http://a.test";
    const std::string b = "http://b.test:8080";
    const std::string c = "https://c.test";
    std::optional<SigningKeyPair> m_keys;
    SessionFixture session;
    // Set once the fixture has made its first run, which clears the setting.
    ScopedEnvironment origins{"VELTRIN_UPDATE_SERVER", "  " + a + "  " + b + "/ \t" + c + " "};
};

TEST_F(SeveralOrigins, TheManifestComesFromTheFirstThatGivesItAndEveryFileFromItsOrigin) {
    const std::string items = Item("hashed.dat", HashOf("new")) + Item("plain.dat", "");
    ServeManifestAt(b, Manifest(kAnnounced, items));
    ServeAt(b, "hashed.dat", "new");
    ServeAt(b, "plain.dat", "new");

    session.RunToEnd();

    EXPECT_EQ(session.host.messages, std::vector<std::string>{});
    // Nothing is scripted for a, so its request fails and the second one goes to b. The flag is
    // true for both because c still follows.
    EXPECT_EQ(session.fetcher.requested[0], At(a, "update.xml"));
    EXPECT_TRUE(session.fetcher.sources[At(a, "update.xml")].moreOriginsAfter);
    EXPECT_EQ(session.fetcher.requested[1], At(b, "update.xml"));
    EXPECT_TRUE(session.fetcher.sources[At(b, "update.xml")].moreOriginsAfter);
    // By hash at b, then at the origin after it; never at a, which failed.
    const std::string hash = Hash("new");
    EXPECT_EQ(Urls(session.fetcher.sources[At(b, "hashed.dat")]),
              (std::vector<std::vector<std::string>>{
                  {At(b, "by-hash/" + hash) + " (immutable)", At(b, "hashed.dat")},
                  {At(c, "by-hash/" + hash) + " (immutable)", At(c, "hashed.dat")}}));
    // Without a hash, nothing tells another origin's bytes from another release's.
    EXPECT_TRUE(session.fetcher.sources.contains(At(b, "plain.dat")));
    // An empty list alone would not show that plain.dat was requested, since an address never
    // asked for would look the same; the check above settles that first.
    EXPECT_EQ(Urls(session.fetcher.sources[At(b, "plain.dat")]),
              (std::vector<std::vector<std::string>>{}));
    EXPECT_EQ(ReadFileBytes(session.program / "hashed.dat"), "new");
    EXPECT_EQ(ReadFileBytes(session.program / "plain.dat"), "new");
}

TEST_F(SeveralOrigins, AManifestThatBreaksOffAtOneOriginIsAskedOfTheNext) {
    // The body is a whole, well-formed manifest, so only the broken transfer can make it unusable.
    // Were it used all the same, x.dat would be wanted from the run, which the last check rules
    // out.
    session.fetcher.Answer(At(a, "update.xml"),
                           ScriptedAnswer{.kind = ScriptedAnswer::Kind::BreaksAfter,
                                          .body = Manifest("", Item("x.dat", ""))});
    ServeManifestAt(b, Manifest("", Item("plain.dat", "")));
    ServeAt(b, "plain.dat", "new");

    session.RunToEnd();

    EXPECT_EQ(session.host.messages, std::vector<std::string>{});
    EXPECT_EQ(ReadFileBytes(session.program / "plain.dat"), "new");
    EXPECT_FALSE(PathExists(session.program / "x.dat"));
}

TEST_F(SeveralOrigins, WhenNoOriginGivesTheManifestThePlayerIsToldOnceAfterTheLast) {
    session.RunToEnd();

    // The exact list shows that each origin is asked once, in the order of the setting, and that
    // no signature or file is requested without a manifest.
    EXPECT_EQ(
        session.fetcher.requested,
        (std::vector<std::string>{At(a, "update.xml"), At(b, "update.xml"), At(c, "update.xml")}));
    EXPECT_FALSE(session.fetcher.sources[At(c, "update.xml")].moreOriginsAfter);
    EXPECT_EQ(session.host.messages, std::vector<std::string>{kNoManifest});
}

class SeveralSignedOrigins : public SeveralOrigins {
protected:
    // Passing keys both gives the session a public key to check against and makes ServeManifestAt
    // add signatures.
    SeveralSignedOrigins() : SeveralOrigins(MakeSigningKeyPair()) {}
};

// A manifest without its signature is none: the next origin gives both.
TEST_F(SeveralSignedOrigins, AnOriginWithoutTheSignatureGivesWayToTheNext) {
    // ServeAt leaves the signature out, so a gives a readable manifest that still must not be
    // used.
    ServeAt(a, "update.xml", Manifest("", Item("stale.dat", HashOf("old"))));
    ServeManifestAt(b, Manifest(kAnnounced, Item("hashed.dat", HashOf("new"))));
    ServeAt(b, "hashed.dat", "new");

    session.RunToEnd();

    EXPECT_EQ(session.host.messages, std::vector<std::string>{});
    // The first two requests went to a, for the manifest and its signature, so b's pair stands at
    // indexes 2 and 3. The manifest is fetched again from b instead of pairing a's manifest with
    // b's signature.
    EXPECT_EQ(session.fetcher.requested[2], At(b, "update.xml"));
    EXPECT_EQ(session.fetcher.requested[3], At(b, "update.xml.minisig"));
    EXPECT_EQ(ReadFileBytes(session.program / "hashed.dat"), "new");
    EXPECT_FALSE(PathExists(session.program / "stale.dat"));
}

}  // namespace
