// A whole first-install run through the real update window, offscreen: the
// manifest, every file fetched, installed and recorded. Prints the run's wall time,
// the files installed, the process's peak memory, and the time the run's ledger
// saves take, measured by replaying the most the run can have made (one with every
// new placeholder, then one per interval of grouped records over the run's length,
// then the last) with the program's own ledger code.
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "http/socket_init.h"
#include "platform/message_box.h"
#include "session/finished_file_group.h"
#include "session/xml_document.h"
#include "ui/veltrin_dlg.h"

namespace {

long PeakMemoryKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The saves a run of runMs makes at most for n files, on a ledger in folder.
qint64 ReplayLedgerSaves(const std::string& folder, uint32_t files, qint64 runMs) {
    XmlDocument ledger(folder + "replay.xml");
    ledger.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    auto* root = new TiXmlElement("root");
    ledger.LinkEndChild(root);
    QElapsedTimer timer;
    timer.start();
    for (uint32_t i = 0; i < files; ++i) {
        auto* item = new TiXmlElement("item");
        item->SetAttribute("name", "data/file" + std::to_string(i) + ".bin");
        item->SetAttribute("size", "0");
        item->SetAttribute("version", "0");
        root->LinkEndChild(item);
    }
    ledger.Save();
    // A group closes after its longest wait or once it holds its most files.
    const qint64 groups = std::max<qint64>(
        runMs / FinishedFileGroup::kLongestWait.count() + 1,
        (files + FinishedFileGroup::kMostFiles - 1) / FinishedFileGroup::kMostFiles);
    TiXmlElement* item = root->FirstChildElement();
    for (uint32_t i = 0; i < files; ++i, item = item->NextSiblingElement()) {
        item->SetAttribute("size", "4096");
        item->SetAttribute("version", "0123456789abcdef0123456789abcdef");
        // The records of one group go out in one save.
        if ((i + 1) * groups / files != i * groups / files) ledger.Save();
    }
    const qint64 elapsed = timer.elapsed();
    std::remove((folder + "replay.xml").c_str());
    return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: VELTRIN_UPDATE_SERVER=ORIGIN %s PROGRAM_FOLDER/\n", argv[0]);
        return 2;
    }
    QApplication application(argc, argv);
    if (http::AfxSocketInit()) return 1;
    // The run ends where it would start the lobby, which this folder lacks.
    bool ended = false;
    platform::SetMessageBoxPresenter([&](const std::string&, const std::string&) { ended = true; });

    const std::string folder = argv[1];
    uint32_t filesDone = 0;
    qint64 runMs = 0;
    {
        CVeltrinDlg window(folder);
        QElapsedTimer timer;
        timer.start();
        window.DownloadFile(window.Run().ManifestUrl(), 0, "", nullptr,
                            UpdateRun::kManifestSizeLimit, {});
        while (!ended && !window.HasEnded())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        runMs = timer.elapsed();
        filesDone = window.Run().Progress().filesDone;
    }
    const long peakKiB = PeakMemoryKiB();
    const qint64 ledgerMs = ReplayLedgerSaves(folder, filesDone, runMs);
    std::printf("files %u run_ms %lld ledger_ms %lld ledger_share %.1f%% peak_mib %.1f\n",
                filesDone, static_cast<long long>(runMs), static_cast<long long>(ledgerMs),
                runMs ? 100.0 * static_cast<double>(ledgerMs) / static_cast<double>(runMs) : 0.0,
                static_cast<double>(peakKiB) / 1024.0);
    return 0;
}
