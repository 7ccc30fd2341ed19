// Where a run fetches from. The manifest comes from the first origin that gives
// it (with its signature); every file comes from that manifest's origin, since
// another origin may serve another release under the same names. Only a file
// fetched by its hash may come from the origins after it: the hash vouches for
// the bytes wherever they come from.
#include <cassert>

#include "release/by_hash.h"
#include "session/update_origins.h"
#include "session/update_run.h"

bool UpdateRun::RequestManifestFromNextOrigin() {
    assert(m_ownerThread.CalledOnValidThread());
    if (m_manifestOrigin + 1 >= m_origins.size()) return false;
    ++m_manifestOrigin;
    m_manifestUrl = ManifestUrlAt(m_origins[m_manifestOrigin]);
    // The bar starts again with the manifest now on its way.
    m_manifestBytesTotal = 0;
    m_manifestBytesDone = 0;
    m_fetcher.DownloadFile(m_manifestUrl, 0, "", nullptr, kManifestSizeLimit,
                           FromManifestOrigin(m_manifestUrl));
    return true;
}

BodySources UpdateRun::FromManifestOrigin(const std::string& url) const {
    return {.origins = {{BodySource{url, false}}},
            .moreOriginsAfter = m_manifestOrigin + 1 < m_origins.size()};
}

BodySources UpdateRun::SourcesOf(const PendingFile& file) const {
    if (!m_byHash || file.sha256.empty()) return {};
    BodySources sources;
    for (size_t origin = m_manifestOrigin; origin < m_origins.size(); ++origin) {
        const std::string base = FileBaseUrlAt(m_origins[origin]);
        sources.origins.push_back({BodySource{base + ByHashName(file.sha256), true},
                                   BodySource{base + file.name, false}});
    }
    return sources;
}

std::string UpdateRun::ManifestFileBase() const {
    return FileBaseUrlAt(m_origins[m_manifestOrigin]);
}
