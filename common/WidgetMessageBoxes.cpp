/*
 * Shows a request as a modal QMessageBox and returns the pressed button as a BoxAnswer. Icon,
 * buttons and default answer are translated to Qt's values first, and the result is translated
 * back.
 */
#include "common/WidgetMessageBoxes.h"

#include <QMessageBox>

namespace corvane {

BoxAnswer WidgetMessageBoxes::show(const BoxRequest &r)
{
    QMessageBox box(parent_);
    box.setWindowTitle(r.title);
    // Set before exec() shows the box, since changing window flags hides a widget that is already
    // visible.
    if (r.inFront)
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    QString text = r.text;
    // Turns each CR LF pair into a single line feed; a lone "\r" stays.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    box.setText(text);
    switch (r.icon) {
    case BoxIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case BoxIcon::Information: box.setIcon(QMessageBox::Information); break;
    case BoxIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case BoxIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case BoxIcon::Question: box.setIcon(QMessageBox::Question); break;
    }
    QMessageBox::StandardButtons buttons;
    switch (r.buttons) {
    case BoxButtons::Ok: buttons = QMessageBox::Ok; break;
    case BoxButtons::OkCancel: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
    case BoxButtons::YesNo: buttons = QMessageBox::Yes | QMessageBox::No; break;
    case BoxButtons::YesNoCancel: buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    }
    box.setStandardButtons(buttons);
    auto toButton = [](BoxAnswer a) {
        switch (a) {
        case BoxAnswer::Ok: return QMessageBox::Ok;
        case BoxAnswer::Cancel: return QMessageBox::Cancel;
        case BoxAnswer::Yes: return QMessageBox::Yes;
        case BoxAnswer::No: return QMessageBox::No;
        }
        // Reached only by a value outside the four cases, so that the lambda returns on every
        // path.
        return QMessageBox::Ok;
    };
    // Must follow setStandardButtons(), because the default has to be a button the box already
    // holds.
    box.setDefaultButton(toButton(r.defaultAnswer));
    // Blocks here in a nested event loop, so timers and other events of the program go on running
    // while the box is open.
    switch (box.exec()) {
    case QMessageBox::Cancel: return BoxAnswer::Cancel;
    case QMessageBox::Yes: return BoxAnswer::Yes;
    case QMessageBox::No: return BoxAnswer::No;
    case QMessageBox::Ok: return BoxAnswer::Ok;
    default: return r.defaultAnswer;
    }
}

} // namespace corvane
