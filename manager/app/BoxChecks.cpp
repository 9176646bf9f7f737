#include "manager/app/BoxChecks.h"

#include <QFocusEvent>
#include <QTimer>

namespace corv {

void BoxChecks::add(QLineEdit *box, std::function<bool()> check)
{
    checks_[box] = std::move(check);
    box->installEventFilter(this);
}

bool BoxChecks::eventFilter(QObject *watched, QEvent *event)
{
    auto it = checks_.find(watched);
    if (it == checks_.end())
        return false;
    // Events still come while a box is being destroyed, when it is no
    // QLineEdit any more: there is nothing to select or check then.
    auto *box = qobject_cast<QLineEdit *>(watched);
    if (!box)
        return false;
    if (event->type() == QEvent::FocusIn) {
        // A click that gave the focus would undo a selection made now, so it
        // waits for the click. From the keyboard it is made at once: keys
        // typed right after a Tab, queued behind it, must not be selected
        // and then typed over.
        if (static_cast<QFocusEvent *>(event)->reason() == Qt::MouseFocusReason)
            QTimer::singleShot(0, box, [box] { box->selectAll(); });
        else
            box->selectAll();
    } else if (event->type() == QEvent::FocusOut && it->second && !checking_) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Another window taking the focus is no leaving of the box.
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return false;
        checking_ = true;
        const bool back = it->second();
        checking_ = false;
        if (back)
            box->setFocus(Qt::OtherFocusReason);
    }
    return false;
}

} // namespace corv
