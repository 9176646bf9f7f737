// The open and save file dialogs of the manager behind a small interface:
// real dialogs in the program, a script in tests.
#pragma once

#include "common/FileDialogs.h"

#include <QString>
#include <QStringList>
#include <vector>

class QWidget;

namespace corv {

struct FileDialogRequest {
    bool save = false;
    QString title;
    QString filter; // "|"-separated pairs of description and pattern
    int filterIndex = 1;
    QString initialFolder;
    QString defaultExtension;
    QString fileName;   // preselected
    bool mustExist = false;
    bool overwritePrompt = false;
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // The chosen path, or "" when the user cancelled.
    virtual QString run(const FileDialogRequest &request) = 0;
};

// The shared open and save dialogs (Qt's, unless another set is given).
class QtFileDialogs : public FileDialogs {
public:
    explicit QtFileDialogs(QWidget *owner = nullptr);
    QtFileDialogs(corvane::FileDialogs &dialogs, QWidget *owner);
    void setOwner(QWidget *owner) { owner_ = owner; }
    QString run(const FileDialogRequest &request) override;
    // "desc|pattern|..." as a Qt name filter list.
    static QStringList nameFilters(const QString &filter);

private:
    corvane::FileDialogs &dialogs_;
    QWidget *owner_;
};

// Records every request and answers from a queue ("" once it is empty).
class ScriptedFileDialogs : public FileDialogs {
public:
    std::vector<FileDialogRequest> requests;
    QStringList answers;
    QString run(const FileDialogRequest &request) override;
};

} // namespace corv
