// The text boxes of a window as the user meets them: a box selects its
// whole text when it gets the focus, and leaving it runs its check, which
// may hand the focus back (a refused value stays in front of the user).
#pragma once

#include <QLineEdit>
#include <QObject>
#include <functional>
#include <map>

namespace corv {

class BoxChecks : public QObject {
public:
    using QObject::QObject;
    // `check` runs when the user leaves the box; true keeps the focus there.
    void add(QLineEdit *box, std::function<bool()> check = {});

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::map<QObject *, std::function<bool()>> checks_;
    bool checking_ = false; // the box of a refusal takes the focus itself
};

} // namespace corv
