// The choosers that setup dialogs open: the file chooser behind browse
// buttons, the folder browser and the placeholder picker menu. The dialogs
// call only these functions; the choosers plug in by setting the handlers.
// The library's own choosers (FileChooser.h) are set from the start; while
// a handler is unset, browsing answers the current text (as a cancelled
// chooser does) and the picker shows nothing.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QLineEdit;
class QWidget;

namespace corvane::plugin {

struct SetupHooks {
    // kind "PROG" asks for a program, anything else for any file; answers
    // the chosen path or current when cancelled.
    std::function<QString(const QString &kind, const QString &current, QWidget *owner)> browseForFile;
    // answers the chosen folder or current when cancelled.
    std::function<QString(const QString &title, const QString &current, QWidget *owner)> browseForFolder;
    // pops up the placeholder menu; its items type their token into target.
    std::function<void(QLineEdit *target, const QStringList &localConstantCaptions,
                       const QStringList &globalConstantCaptions, QWidget *owner)>
        popupPicker;
};

// The hooks of this library (one set per plug-in library).
SetupHooks &setupHooks();

QString browseForFile(const QString &kind, const QString &current, QWidget *owner);
QString browseForFolder(const QString &title, const QString &current, QWidget *owner);
void popupPicker(QLineEdit *target, const QStringList &localConstantCaptions,
                 const QStringList &globalConstantCaptions, QWidget *owner);

} // namespace corvane::plugin
