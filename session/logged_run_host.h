#pragma once
// A run's host whose every message to the player also goes to the run's
// support log: support reads what the player was told, in the same words.
#include <chrono>
#include <functional>
#include <string>
#include <utility>

#include "session/run_host.h"
#include "session/run_log.h"

class LoggedRunHost : public RunHost {
public:
    LoggedRunHost(RunHost& host, RunLog& log) : m_host(host), m_log(log) {}

    void ShowMessage(const std::string& text) override {
        m_log.Message(text);
        m_host.ShowMessage(text);
    }
    void Repaint() override { m_host.Repaint(); }
    void RequestAttention() override { m_host.RequestAttention(); }
    void EndRun() override { m_host.EndRun(); }
    void CallAfter(std::chrono::milliseconds delay, std::function<void()> call) override {
        m_host.CallAfter(delay, std::move(call));
    }

private:
    RunHost& m_host;
    RunLog& m_log;
};
