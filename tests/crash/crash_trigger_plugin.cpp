// A Qt plugin that makes the real program crash on the test's order. Qt loads it
// while the toolkit starts, before the program's start-up locks its crash
// handling, as it loads platform, theme and input-method plugins. Only the tests
// name it (QT_PLUGIN_PATH and QT_QPA_GENERIC_PLUGINS); the program knows nothing
// of it.
//
// At load, if VELTRIN_TEST_FOREIGN_HANDLERS is set, it takes the fatal signals for
// a handler of its own, as a plugin with its own crash reporter would. Then a
// thread it starts with plain pthread_create reads one order from standard input:
//   [replace] <main|plugin-thread> <fault>
// "replace" first tries to take the fatal signals again; the fault (one of
// tests/crash/crash_faults.h) happens on the main thread, inside its event loop,
// or on the plugin's own thread.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QGenericPlugin>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "tests/crash/crash_faults.h"

namespace {

constexpr int kForeignHandlerExit = 42;
constexpr int kBadOrder = 5;
constexpr int kNoFault = 6;
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS};

void ForeignHandler(int) { _exit(kForeignHandlerExit); }

void TakeFatalSignals() {
    struct sigaction action {};
    action.sa_handler = ForeignHandler;
    sigemptyset(&action.sa_mask);
    for (int signal : kFatalSignals) {
        sigaction(signal, &action, nullptr);
    }
}

void* FollowOrder(void*) {
    std::string line;
    std::getline(std::cin, line);
    std::istringstream words(line);
    std::string where;
    std::string fault;
    words >> where;
    if (where == "replace") {
        TakeFatalSignals();
        words >> where;
    }
    words >> fault;
    const probe::FaultKind* kind = probe::FindFault(fault);
    if (kind == nullptr || (where != "main" && where != "plugin-thread")) {
        _exit(kBadOrder);
    }
    if (where == "plugin-thread") {
        kind->fault();
        _exit(kNoFault);
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [kind] {
            kind->fault();
            _exit(kNoFault);
        },
        Qt::QueuedConnection);
    return nullptr;
}

}  // namespace

class CrashTriggerPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "crash_trigger_plugin.json")

public:
    QObject* create(const QString&, const QString&) override {
        if (std::getenv("VELTRIN_TEST_FOREIGN_HANDLERS") != nullptr) {
            TakeFatalSignals();
        }
        pthread_t thread;
        if (pthread_create(&thread, nullptr, FollowOrder, nullptr) != 0) {
            _exit(kBadOrder);
        }
        pthread_detach(thread);
        return new QObject;
    }
};

#include "crash_trigger_plugin.moc"
