/*
 * Sends the text to the installed presenter, or to the system's box while none is set.
 */
#include "platform/message_box.h"

#include "platform/module_path.h"

namespace platform {
namespace {

// Built on the first call, so a presenter can be installed even during static initialization.
MessageBoxPresenter& Presenter() {
    static MessageBoxPresenter presenter;
    return presenter;
}

}  // namespace

void AfxMessageBox(const std::string& text) {
    const std::string caption = ApplicationName();
    if (Presenter())
        Presenter()(caption, text);
    else
        ShowSystemMessageBox(caption, text);
}

MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter) {
    MessageBoxPresenter previous = std::move(Presenter());
    Presenter() = std::move(presenter);
    return previous;
}

}  // namespace platform
