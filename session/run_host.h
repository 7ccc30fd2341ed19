#pragma once
// What an update run needs from whoever shows it. Every call comes from the run's
// thread and returns when the host has done it.
#include <chrono>
#include <functional>
#include <string>

class RunHost {
public:
    virtual ~RunHost() = default;

    // Shows text to the player with an OK button; returns once it was closed.
    virtual void ShowMessage(const std::string& text) = 0;

    // The run's progress changed: paint it again from the run's progress view.
    virtual void Repaint() = 0;

    // Draws the player's eye to the run (the run is about to start the lobby).
    virtual void RequestAttention() = 0;

    // The run is over; the host closes its window.
    virtual void EndRun() = 0;

    // Returns at once; call runs on the run's thread once delay has passed, unless
    // the host and its run are gone by then.
    virtual void CallAfter(std::chrono::milliseconds delay, std::function<void()> call) = 0;
};
