// The placeholder menu: a pop-up menu of every placeholder token; picking
// an item types its token into the text box that had the focus, at its
// caret, replacing the selected text.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QString>
#include <QStringList>
#include <memory>

class QAction;
class QMenu;
class QPoint;

namespace corvane {

class PlaceholderPicker : public QObject {
    Q_OBJECT
public:
    explicit PlaceholderPicker(QObject *parent = nullptr);
    ~PlaceholderPicker() override;

    // The menu "Command" (object name "mnuCommand").
    QMenu *menu() const { return menu_.get(); }
    // The item or submenu action with this object name, e.g.
    // "mnuCommandsTimeTime" or "mnuGlobalsConstantsGV(14)".
    QAction *action(const QString &name) const;

    // Captions of the constant items, element i for constant i+1
    // ("<LC4> D:/In"); missing elements keep their caption. Picking such an
    // item still inserts only its token.
    void setLocalConstantCaptions(const QStringList &captions);
    void setGlobalConstantCaptions(const QStringList &captions);

    // The box that receives the next picked token; without one the token
    // goes to the widget that has the focus.
    void setTarget(QWidget *box) { target_ = box; }
    QWidget *target() const { return target_; }

    // Moves the focus to box and pops the menu up at pos (global), without
    // waiting for the pick.
    void popup(QWidget *box, const QPoint &pos);

    // Types text into box as keystrokes would: at the caret, replacing the
    // selection, within the box's limits and not into a read-only box.
    static void typeInto(QWidget *box, const QString &text);

private:
    void pick(const QString &token);
    void setCaptions(const QString &arrayName, const QStringList &captions);

    std::unique_ptr<QMenu> menu_;
    QPointer<QWidget> target_;
};

} // namespace corvane
