/*
 * Turns the command line into PublishOptions, a help request or a usage error, and holds the help
 * text. One pass tells options from folders; an option that needs a value takes the next argument,
 * and the first mistake or help flag ends the pass. Numbers go through from_chars, which skips no
 * spaces and reports overflow, so a text is taken whole or refused. PublishHelpText describes the
 * same options, so it has to change together with the parser.
 */
#include "tools/publish/publish_options.h"

#include <charconv>

namespace {

// A decimal number above 0, and nothing else.
template <typename Number>
bool ParsePositive(const std::string& text, Number& number) {
    // end marks the first character not read, so 12x is refused for its rest. number may already
    // be overwritten when the answer is false, so a caller must not use it then.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size() && number > 0;
}

// A byte count: decimal digits, optionally followed by K, M or G (binary units).
bool ParseSize(const std::string& text, uint64_t& size) {
    uint64_t number = 0;
    // Stops at the first character that is not a digit: 8M leaves 8 in number and M for the unit.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end == text.data()) return false;
    // The rest must match a unit exactly, so 8m, 8MB and "8 M" are refused.
    const std::string unit(end, text.data() + text.size());
    int shift = 0;
    if (unit == "K" || unit == "KiB")
        shift = 10;
    else if (unit == "M" || unit == "MiB")
        shift = 20;
    else if (unit == "G" || unit == "GiB")
        shift = 30;
    else if (!unit.empty())
        return false;
    // Refuses a number whose top bits the shift would push out. With G the largest is 17179869183;
    // one more would shift to 0.
    if (number > (UINT64_MAX >> shift)) return false;
    // 8M becomes 8 << 20 = 8388608. size is written only on success, and it may be 0, unlike a
    // number from ParsePositive.
    size = number << shift;
    return true;
}

}  // namespace

// Options and folders may come in any order, and an option given twice keeps its last value.
std::variant<PublishOptions, HelpRequest, UsageError> ParsePublishOptions(
    const std::vector<std::string>& arguments) {
    PublishOptions options;
    std::vector<std::string> folders;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Each option that reads arguments[++i] below must be listed here: the check that follows
        // keeps that index inside the vector. One left out would read past the end when it stands
        // last.
        const bool takesValue = argument == "--name" || argument == "--startexe" ||
                                argument == "--compress" || argument == "--jobs" ||
                                argument == "--serial" || argument == "--sign-key" ||
                                argument == "--delta-above" || argument == "--keep-releases";
        if (takesValue && i + 1 == arguments.size()) return UsageError{argument + " needs a value"};
        // Answered before the folders are counted, so help needs none. A mistake earlier on the
        // line is reported instead.
        if (argument == "--help" || argument == "-h") return HelpRequest{};
        if (argument == "--name") {
            // The value is taken as it stands, even when it looks like an option: --name --dry-run
            // sets the name and starts no dry run.
            options.name = arguments[++i];
        } else if (argument == "--startexe") {
            options.startExe = arguments[++i];
        } else if (argument == "--compress") {
            auto mode = CompressionModeNamed(arguments[++i]);
            if (!mode) return UsageError{"--compress takes auto, always or never"};
            options.compression = *mode;
        } else if (argument == "--jobs") {
            // A refused number may already stand in options.jobs, but the error returned in its
            // place drops options altogether.
            if (!ParsePositive(arguments[++i], options.jobs))
                return UsageError{"--jobs takes a whole number above 0"};
        } else if (argument == "--serial") {
            // Parsed into a plain integer, since options.serial stays empty unless a serial was
            // asked for. 0 has to be refused here: NextSerial would accept it when nothing is
            // published.
            uint64_t serial = 0;
            if (!ParsePositive(arguments[++i], serial))
                return UsageError{"--serial takes a whole number above 0"};
            options.serial = serial;
        } else if (argument == "--delta-above") {
            // Uses ParseSize rather than ParsePositive because 0 is a valid answer: it turns
            // chunking off.
            if (!ParseSize(arguments[++i], options.deltaAbove))
                return UsageError{"--delta-above takes a size such as 8M, or 0"};
        } else if (argument == "--sign-key") {
            options.signKey = arguments[++i];
        } else if (argument == "--keep-releases") {
            // The count includes the release being published, so 1 is the least.
            if (!ParsePositive(arguments[++i], options.keepReleases))
                return UsageError{"--keep-releases takes a whole number above 0"};
        } else if (argument == "--keep-old") {
            options.keepOld = true;
        } else if (argument == "--dry-run") {
            options.dryRun = true;
        } else if (argument.starts_with("-")) {
            // Stands after the known options, so only unknown ones get here. A folder whose name
            // starts with a dash has to be written as ./-name.
            return UsageError{"unknown option " + argument};
        } else {
            folders.push_back(argument);
        }
    }
    // Only the end of the loop shows how many folders there are, as options may stand between or
    // after them. Their order decides their role: the release comes first, the server folder
    // second.
    if (folders.size() != 2) return UsageError{"give a release folder and a server folder"};
    options.release = folders[0];
    options.output = folders[1];
    return options;
}

std::string PublishHelpText() {
    // A raw string: line breaks, spaces and backslashes are printed as they stand here, and a
    // closing parenthesis right before a double quote would end the text.
    return R"(usage: veltrin-publish [OPTIONS] RELEASE_FOLDER SERVER_FOLDER

Publishes the installation in RELEASE_FOLDER for the updater: writes the manifest
update.xml and one payload per file into SERVER_FOLDER, the folder served as
<server>/download/Quilloupdate/. Publishing into a folder that already serves a
release writes only the files whose content changed; the manifest is replaced
last, in one step, so players always see a manifest whose files are all there.
Payloads no manifest lists any more are then deleted. Every item carries the
SHA-256 of its payload, served under that hash too (by-hash/), and the manifest
a serial that grows with each release.
The summary tells what an update from the previous release fetches.

Options:
  --startexe NAME    the program the updater starts at the end of a run, relative
                     to the release (default QuilloGameCenter.exe); it must be in
                     the release
  --name TEXT        the release's name in the manifest (default Quillo)
  --compress MODE    auto: serve a file as NAME.zlib when that saves at least a
                     tenth (default); always; never. Empty files are always
                     compressed: the updater takes an empty answer for a failure
  --keep-old         keep the payloads the new manifest no longer lists, for
                     players who are in the middle of an update
  --keep-releases N  every payload is also served by its SHA-256, at
                     by-hash/<sha256>, which caches may keep for ever; keep
                     those of the last N releases, this one included (default
                     3), for players who fetched an older manifest
  --delta-above SIZE cut files of at least SIZE bytes (K, M, G: binary units;
                     default 8M; 0: none) into chunks by their content, with an
                     index beside the payload, NAME.zlib.chunks: an updater that
                     has the previous version fetches only the chunks it lacks,
                     with a few range requests. The payload stays readable to
                     every updater
  --dry-run          show what would be written and deleted; change nothing
  --jobs N           read and compress with N threads (default: every core)
  --serial N         the release's serial, on the manifest's root (default: one
                     more than the serial the server folder serves, or 1); it must
                     be above the served one, since players refuse a release
                     older than the one they installed
  --sign-key FILE    sign the manifest with this minisign secret key, made
                     without a password (minisign -G -W), into update.xml.minisig;
                     an updater built with the public key installs only signed
                     releases. Without it, the signature of an earlier signed
                     release is deleted, since it would no longer match
  -h, --help         show this text

Exit status: 0 published; 1 failed while writing (publish again: the next
publish first completes a release that was cut short among its renames); 2
refused: a bad command line, a signing key that cannot sign, a serial not above
the served one, a server folder another publisher holds, or a release that
cannot be published as it stands (each file concerned is named), and nothing
was written.

Examples:
  veltrin-publish --startexe QuilloGameCenter.exe build/release \
      /srv/www/download/Quilloupdate
  veltrin-publish --sign-key ~/keys/veltrin.key build/release \
      /srv/www/download/Quilloupdate
)";
}
