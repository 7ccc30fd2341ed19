#pragma once
// The payloads a release keeps from the previous one, checked before the new
// manifest vouches for them: the hash it lists must be that of the file a
// player will fetch, and a manifest's word is not proof of what the folder holds.
#include <filesystem>

#include "tools/publish/publish_plan.h"
#include "tools/publish/publisher.h"

// Hashes the payload of every unchanged file of plan, with up to jobs threads,
// and lists that hash in its item. A payload whose hash differs from the one the
// previous manifest lists was altered after it was written: its file is planned
// as changed instead, so that it is written again. When the previous manifest
// lists no hash (it was published before hashes were), size and version are all
// there is to go by, and they matched already. Throws std::runtime_error when a
// payload cannot be read.
void ConfirmKeptPayloads(PublishPlan& plan, const std::filesystem::path& outputFolder,
                         unsigned jobs, const PublisherConsole& console);
