#pragma once
// The program's modal message box: one OK button, the application name as caption.
#include <functional>
#include <string>

namespace platform {

// Window thread. Blocks (running a nested event loop) until the user closes the box.
void AfxMessageBox(const std::string& text);

// How a box is put in front of the user. Tests install one that records the
// text instead of waiting for a click.
using MessageBoxPresenter =
    std::function<void(const std::string& caption, const std::string& text)>;

// Window thread. Installs a presenter and returns the previous one; an empty
// presenter restores the real box.
MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter);

// Window thread. The system's own box, whatever presenter is installed.
void ShowSystemMessageBox(const std::string& caption, const std::string& text);

}  // namespace platform
