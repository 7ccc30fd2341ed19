// Downloads one URL through the real download engine, the way the update window
// does, and prints how long the transfer took and how many bytes arrived. The body
// is left where the engine put it, so the process's peak memory shows the engine's
// own cost: the body once, plus what the transfer needs on top.
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <string>

#include "download/download_window_base.h"
#include "http/socket_init.h"
#include "platform/dialog.h"

namespace {

class BenchWindow : public FCDownloadFileWndBase<platform::CDialogEx> {
public:
    BenchWindow() : FCDownloadFileWndBase(nullptr) {}

    bool failed = false;
    int64_t size = 0;
    int64_t progressCount = 0;

protected:
    intptr_t OnCheckTime(std::string, std::string) override { return 1; }
    void OnDownFinished(std::string, const uint8_t*, int64_t bytes) override {
        size = bytes;
        QCoreApplication::quit();
    }
    void OnDownError(std::string) override {
        failed = true;
        QCoreApplication::quit();
    }
    void OnDownProgress(std::string, int64_t, int64_t) override { ++progressCount; }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s URL\n", argv[0]);
        return 2;
    }
    QApplication application(argc, argv);
    if (http::AfxSocketInit()) return 1;
    BenchWindow window;
    window.Create();
    QElapsedTimer timer;
    timer.start();
    window.DownloadFile(argv[1]);
    QApplication::exec();
    const qint64 elapsed = timer.elapsed();
    window.DestroyWindow();
    if (window.failed) {
        std::fprintf(stderr, "download failed\n");
        return 1;
    }
    std::printf("bytes %lld progress %lld ms %lld\n", static_cast<long long>(window.size),
                static_cast<long long>(window.progressCount), static_cast<long long>(elapsed));
    return 0;
}
