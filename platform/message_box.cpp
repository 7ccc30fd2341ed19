#include "platform/message_box.h"

#include <QMessageBox>
#include <QString>

#include "platform/module_path.h"

namespace platform {
namespace {

MessageBoxPresenter& Presenter() {
    static MessageBoxPresenter presenter;
    return presenter;
}

void ShowModalBox(const std::string& caption, const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption),
                    QString::fromStdString(text), QMessageBox::Ok);
    box.exec();
}

}  // namespace

void AfxMessageBox(const std::string& text) {
    const std::string caption = ApplicationName();
    if (Presenter())
        Presenter()(caption, text);
    else
        ShowModalBox(caption, text);
}

MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter) {
    MessageBoxPresenter previous = std::move(Presenter());
    Presenter() = std::move(presenter);
    return previous;
}

}  // namespace platform
