// Times installing a large compressed payload against the stock zlib-flate tool
// inflating the same stream, and prints the median wall times and their ratio.
//
//   install_zlib [work-folder] [repetitions]
//
// The work folder (default: $TMPDIR, else /tmp) receives the payload's stream and
// both outputs; everything is removed at the end.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "release/compressed_payload.h"
#include "session/incoming_file.h"

namespace {

constexpr size_t kContentSize = 256u << 20;
constexpr size_t kBlockSize = 64u << 10;

// Blocks of text, random bytes, zeros and record-like binary in turn: roughly
// what an installation carries, compressing to about a third.
std::vector<uint8_t> MixedContent() {
    std::vector<uint8_t> content(kContentSize);
    uint64_t state = 0x9E3779B97F4A7C15u;
    for (size_t block = 0; block * kBlockSize < kContentSize; ++block) {
        uint8_t* out = content.data() + block * kBlockSize;
        switch (block % 4) {
            case 0: {
                std::string text;
                for (size_t line = block; text.size() < kBlockSize; ++line)
                    text += "entry " + std::to_string(line * 2654435761u % 100000) +
                            " value=" + std::to_string(line % 977) + "\n";
                std::copy_n(text.begin(), kBlockSize, out);
                break;
            }
            case 1:
                for (size_t i = 0; i < kBlockSize; ++i) {
                    state ^= state << 13;
                    state ^= state >> 7;
                    state ^= state << 17;
                    out[i] = static_cast<uint8_t>(state);
                }
                break;
            case 2:
                std::fill_n(out, kBlockSize, 0);
                break;
            default:
                for (size_t i = 0; i < kBlockSize; i += 4) {
                    uint32_t record = static_cast<uint32_t>(block * kBlockSize + i) / 64;
                    std::copy_n(reinterpret_cast<uint8_t*>(&record), 4, out + i);
                }
        }
    }
    return content;
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Each timed run starts with no output file and no dirty data of an earlier run
// still waiting to be written back.
void PrepareRun(const std::string& output) {
    std::filesystem::remove(output);
    sync();
}

double TimeInstall(const std::string& payload, const std::string& target) {
    PrepareRun(target);
    auto start = std::chrono::steady_clock::now();
    IncomingFile file(target + ".zlib");
    file.Append(reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
    file.Finish();
    const WriteOutcome outcome = file.Install("none");
    auto elapsed = std::chrono::steady_clock::now() - start;
    if (outcome.kind != WriteOutcome::Kind::Written) throw std::runtime_error("install failed");
    return Seconds(elapsed);
}

double TimeZlibFlate(const std::string& stream, const std::string& output) {
    PrepareRun(output);
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        int in = open(stream.c_str(), O_RDONLY);
        int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0) _exit(126);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        execlp("zlib-flate", "zlib-flate", "-uncompress", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    auto elapsed = std::chrono::steady_clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("zlib-flate failed (is the qpdf package installed?)");
    return Seconds(elapsed);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = argc > 1 ? argv[1] : (tmp && *tmp ? tmp : "/tmp");
    int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::string folder = base + "/install_zlib_bench/";
    std::filesystem::create_directories(folder);

    std::vector<uint8_t> content = MixedContent();
    const std::string payload = EncodePayload(
        std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
    std::string stream = folder + "payload.z";
    std::ofstream(stream, std::ios::binary)
        .write(payload.data() + 4, static_cast<std::streamsize>(payload.size() - 4));
    std::printf("content %zu bytes, payload %zu bytes, %d repetitions\n", content.size(),
                payload.size(), repetitions);

    // One untimed round first: it brings the payload, the tool and the memory
    // both need into the state every later round finds them in.
    TimeInstall(payload, folder + "installed.dat");
    TimeZlibFlate(stream, folder + "flated.dat");

    std::vector<double> ours, stock;
    for (int i = 0; i < repetitions; ++i) {
        ours.push_back(TimeInstall(payload, folder + "installed.dat"));
        stock.push_back(TimeZlibFlate(stream, folder + "flated.dat"));
        std::printf("run %d: the updater %.3f s, zlib-flate %.3f s\n", i + 1,
                    ours.back(), stock.back());
    }
    bool same = std::filesystem::file_size(folder + "installed.dat") == content.size() &&
                std::filesystem::file_size(folder + "flated.dat") == content.size();
    std::filesystem::remove_all(folder);

    double ratio = Median(ours) / Median(stock);
    std::printf("median: the updater %.3f s, zlib-flate %.3f s, ratio %.2f\n",
                Median(ours), Median(stock), ratio);
    if (!same) {
        std::printf("output sizes differ from the content size\n");
        return 1;
    }
    return 0;
}
