#pragma once
// The publisher as a whole: a command line in, a server folder and an exit status
// out.
#include <ostream>
#include <string>
#include <vector>

inline constexpr int kPublished = 0;
inline constexpr int kFailedWhileWriting = 1;
inline constexpr int kRefused = 2;

struct PublisherConsole {
    std::ostream& out;      // the summary, the dry run's list, --help
    std::ostream& err;      // refusals, failures and the progress bar
    bool terminal = false;  // whether err is a terminal, which the bar needs
};

// arguments: those after the program's name.
int RunPublisher(const std::vector<std::string>& arguments, const PublisherConsole& console);
