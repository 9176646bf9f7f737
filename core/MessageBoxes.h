// Message boxes as the engines see them. With a display they are real
// boxes (common/WidgetMessageBoxes); without one the text goes to standard
// error and the default answer is taken at once, so nothing ever waits for
// a click nobody can give. Tests answer through ScriptedMessageBoxes.
#pragma once

#include <QString>
#include <functional>
#include <vector>

namespace corvane {

enum class BoxIcon { None, Information, Warning, Critical, Question };
enum class BoxButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class BoxAnswer { Ok, Cancel, Yes, No };

struct BoxRequest {
    QString title;
    QString text;
    BoxIcon icon = BoxIcon::None;
    BoxButtons buttons = BoxButtons::Ok;
    BoxAnswer defaultAnswer = BoxAnswer::Ok;
    // Kept above other windows: a box of a program that shows no window of
    // its own would otherwise open behind the one the user works in.
    bool inFront = false;
};

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual BoxAnswer show(const BoxRequest &request) = 0;

    BoxAnswer show(const QString &title, const QString &text, BoxIcon icon = BoxIcon::None,
                   BoxButtons buttons = BoxButtons::Ok, BoxAnswer defaultAnswer = BoxAnswer::Ok)
    {
        return show(BoxRequest{title, text, icon, buttons, defaultAnswer});
    }
};

// True when a window can be shown: DISPLAY or WAYLAND_DISPLAY set and the
// Qt platform is not "offscreen" or "minimal".
bool hasDisplay();

class HeadlessMessageBoxes : public MessageBoxes {
public:
    // `sink` also receives every text (the daemon sends it to its log). It
    // answers true when it has put the text on the terminal itself (a log
    // echoed there); standard error then does not get it a second time.
    using Sink = std::function<bool(const BoxRequest &)>;
    explicit HeadlessMessageBoxes(Sink sink = {});
    BoxAnswer show(const BoxRequest &request) override;

private:
    Sink sink_;
};

// Records every box and answers from a queue (the default answer once the
// queue is empty).
class ScriptedMessageBoxes : public MessageBoxes {
public:
    std::vector<BoxRequest> shown;
    std::vector<BoxAnswer> answers;
    BoxAnswer show(const BoxRequest &request) override;
};

} // namespace corvane
