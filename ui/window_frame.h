#pragma once
// What one frame of the update window shows for the run's progress, decided
// once for every toolkit: the texts and how far the bar is filled.
#include <string>

#include "session/progress_view.h"

struct WindowFrame {
    std::string statusLine;
    // Empty while no byte total is known: no counter is drawn then.
    std::string byteCounter;
    // How many pixels of the bar fill are shown; 0 draws none.
    int fillWidth = 0;
};

// fillWidth: the fill picture's width; trackWidth: the track's, or the fill's when
// there is no track.
WindowFrame PlanFrame(const ProgressView& view, int fillWidth, int trackWidth);
