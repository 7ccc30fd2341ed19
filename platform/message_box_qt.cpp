/*
 * Shows a parentless Qt box and blocks in exec's nested event loop; a QApplication must already
 * exist.
 */
#include <QMessageBox>
#include <QString>

#include "platform/message_box.h"

namespace platform {

void ShowSystemMessageBox(const std::string& caption, const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption),
                    QString::fromStdString(text), QMessageBox::Ok);
    box.exec();
}

}  // namespace platform
