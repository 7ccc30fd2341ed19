/*
 * Words a finished PublishTally for the operator, after a real publish or a dry run. Both
 * summaries share the same helpers: Changes gets its verbs from the caller, while Release and
 * Update switch to the conditional on dryRun. Nothing is computed about the release here, so the
 * tally must be complete, deletion counts included, before it is passed in.
 */
#include "tools/publish/publish_summary.h"

#include "tools/publish/byte_text.h"

namespace {

// Only a count of 1 stays singular, so zero gives "0 files"; the noun must form its plural with a
// plain s.
std::string Counted(size_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string Files(size_t count) { return Counted(count, "file"); }

// With 2 changed, 1 new and 7 unchanged of 10 listed, this reads "10 files: 3 written (2 changed,
// 1 new), 7 unchanged". Withdrawn files are not among the listed ones.
std::string Changes(const PublishTally& tally, const std::string& lists,
                    const std::string& written) {
    return "update.xml " + lists + " " + Files(tally.listed) + ": " +
           std::to_string(tally.newFiles + tally.changed) + " " + written + " (" +
           std::to_string(tally.changed) + " changed, " + std::to_string(tally.newFiles) +
           " new), " + std::to_string(tally.unchanged) + " unchanged; " + Files(tally.withdrawn) +
           " withdrawn.\n";
}

std::string Release(const PublishTally& tally, bool dryRun) {
    const std::string would = dryRun ? "would be " : "";
    std::string text = "Serial " + std::to_string(tally.serial) + ", " +
                       (tally.signingKeyId.empty() ? "unsigned"
                                                   : would + "signed by key " + tally.signingKeyId +
                                                         " into update.xml.minisig");
    if (tally.staleSignature)
        text += "; the earlier release's update.xml.minisig, which would not match, " +
                (dryRun ? would : "was ") + "deleted";
    return text + ".\n";
}

// The first count covers all listed files that are chunked, the one in brackets only those staged
// in this run, so 3 chunked files may come with 1 written.
std::string Update(const PublishTally& tally, bool dryRun) {
    const std::string would = dryRun ? "would " : "";
    return Files(tally.chunked) + " " +
           (dryRun ? "would be" : (tally.chunked == 1 ? "is" : "are")) + " cut into chunks (" +
           std::to_string(tally.chunkedWritten) + (dryRun ? " to write" : " written this time") +
           "). An update from the previous release " + would + (dryRun ? "fetch " : "fetches ") +
           BytesText(tally.updateBytes) + " in " + Counted(tally.updateRequests, "request") +
           " (whole payloads: " + BytesText(tally.wholeUpdateBytes) + ").\n";
}

}  // namespace

std::string PublishSummary(const PublishTally& tally) {
    std::string text =
        Changes(tally, "lists", "written") + Release(tally, false) + Update(tally, false);
    text += "Content " + BytesText(tally.contentBytes) + ", served as " +
            BytesText(tally.servedBytes) + "; written this time " +
            BytesText(tally.writtenServedBytes) + " for " + BytesText(tally.writtenContentBytes) +
            " of content.\n";
    // Tests whether a count is present, not its value: a clean-up that found nothing still prints
    // "Deleted 0 old payloads".
    if (tally.deletedPayloads)
        text += "Deleted " + Counted(*tally.deletedPayloads, "old payload") +
                " that no manifest lists.\n";
    else
        text += "Kept the old payloads (--keep-old).\n";
    // An absent count means no by-hash clean-up ran, either because of --keep-old or because the
    // record of kept releases could not be read.
    text += "Served by hash too (by-hash/): the payloads of the last " +
            Counted(tally.keptReleases, "release") +
            (tally.deletedByHash ? "; deleted " + Counted(*tally.deletedByHash, "by-hash payload") +
                                       " of older ones"
                                 : "; none deleted") +
            ".\n";
    return text;
}

// The deletion lines are left out because a dry run never sets those fields; PublishSummary would
// take the absent count for --keep-old.
std::string DryRunSummary(const PublishTally& tally) {
    return "Dry run: " + Changes(tally, "would list", "to write") + Release(tally, true) +
           Update(tally, true) + "Content " + BytesText(tally.contentBytes) + ", of which " +
           BytesText(tally.writtenContentBytes) + " to write. Nothing was written.\n";
}
