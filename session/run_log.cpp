/*
 * Turns the events of a run into support log entries, each a kind followed by named fields.
 * Manifest and file entries share the transfer fields: TransferFields builds them, then the caller
 * puts what identifies the transfer in front and its outcome behind. A transfer without a worker's
 * report is still logged, with placeholders in the same fields.
 */
#include "session/run_log.h"

#include <cstdio>

#include "platform/run_environment.h"

namespace {

// Seconds to three decimals: 1234 ms reads "1.234".
std::string Seconds(std::chrono::steady_clock::duration duration) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", std::chrono::duration<double>(duration).count());
    return text;
}

// What the worker saw of a transfer; "-" and nothing where no worker reported.
std::vector<SupportLog::Field> TransferFields(const TransferReport* report) {
    if (!report) return {{"status", "-"}, {"bytes", "0"}, {"seconds", "-"}};
    return {{"status", report->status.empty() ? "-" : report->status},
            {"bytes", std::to_string(report->bytes)},
            {"seconds", Seconds(report->duration)}};
}

}  // namespace

RunLog::RunLog(const std::string& appFolder) : m_log(appFolder) {}

void RunLog::Started() {
    m_log.Write("start", {{"version", VELTRIN_VERSION}, {"system", platform::SystemDescription()}});
}

// An entry carries either a cause or the serial with the fetch and withdraw counts, not both: a
// non-empty cause leaves the other three out.
void RunLog::ManifestDone(const Manifest& manifest) {
    std::vector<SupportLog::Field> fields = TransferFields(manifest.report);
    fields.insert(fields.begin(), {"origin", OriginForLog(manifest.url)});
    fields.push_back({"result", std::string(manifest.result)});
    if (!manifest.cause.empty()) {
        fields.push_back({"cause", std::string(manifest.cause)});
    } else {
        fields.push_back({"serial", manifest.serial.empty() ? "-" : std::string(manifest.serial)});
        fields.push_back({"fetch", std::to_string(manifest.fetch)});
        fields.push_back({"withdraw", std::to_string(manifest.withdraw)});
    }
    m_log.Write("manifest", fields);
}

// The "kept" field appears only when the download resumed from an earlier part, and "cause" only
// when there is one to tell. The caller's cause takes precedence over the failure in the worker's
// report.
void RunLog::FileDone(const File& file) {
    std::vector<SupportLog::Field> fields = TransferFields(file.report);
    fields.insert(fields.begin(), {"name", std::string(file.name)});
    fields.push_back({"retries", std::to_string(file.report ? file.report->retries : 0)});
    fields.push_back({"via", std::string(file.way)});
    if (file.resumedFrom > 0) fields.push_back({"kept", std::to_string(file.resumedFrom)});
    fields.push_back({"result", std::string(file.result)});
    // A file fetched again after a failed attempt tells why it had to be.
    const std::string cause = !file.cause.empty() ? std::string(file.cause)
                              : file.report       ? file.report->failure
                                                  : std::string();
    if (!cause.empty()) fields.push_back({"cause", cause});
    m_log.Write("file", fields);
}

// LoggedRunHost calls this before it shows the text, so the entry is written without waiting for
// the player to close the message.
void RunLog::Message(std::string_view text) {
    m_log.Write("message", {{"text", std::string(text)}});
}

// Files read as done/total, for example "3/10". The duration comes from the steady clock, so
// setting the system time during a run does not distort it.
void RunLog::Ended(std::string_view outcome, size_t filesDone, size_t files) {
    m_log.Write("end", {{"outcome", std::string(outcome)},
                        {"files", std::to_string(filesDone) + "/" + std::to_string(files)},
                        {"seconds", Seconds(std::chrono::steady_clock::now() - m_started)}});
}
