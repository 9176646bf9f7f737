// The open and save file dialogs and the folder browser, with plain string
// arguments. Callers go through a FileDialogs object: QtFileDialogs shows
// real windows, ScriptedFileDialogs answers from a script so that engines
// and tests never open one.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

class QWidget;

namespace corvane {

// Flag values of the dialogs.
namespace DialogFlag {
constexpr int ReadOnly = 0x1;         // the read-only box is ticked
constexpr int OverwritePrompt = 0x2;  // ask before replacing a file
constexpr int HideReadOnly = 0x4;     // no read-only box
constexpr int EnableHook = 0x20;      // never passed on
constexpr int EnableTemplate = 0x40;  // never passed on
constexpr int AllowMultiSelect = 0x200;
constexpr int FileMustExist = 0x1000;
} // namespace DialogFlag

// What the open or save dialog is asked to show.
struct FileDialogRequest {
    bool save = false;
    QWidget *owner = nullptr; // none: a dialog without owner
    QString title;
    QString initialDir;
    QString defaultExt; // appended when the user types no extension
    QString fileName;   // preselected
    QString filter;     // "description|pattern|..." as the caller gave it
    int filterIndex = 1; // 1-based pair selected first
    int flags = 0;       // DialogFlag values
};

struct FileDialogAnswer {
    bool accepted = false;
    QStringList files;   // full paths; more than one only with multi-select
    int filterIndex = 1; // the pair in use when the dialog closed
    bool readOnlyTicked = false;
};

struct FolderDialogRequest {
    QWidget *owner = nullptr;
    QString title;
    QString initialFolder; // preselected; empty preselects nothing
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    virtual FileDialogAnswer runFileDialog(const FileDialogRequest &request) = 0;
    // The chosen folder, or "" when cancelled.
    virtual QString runFolderDialog(const FolderDialogRequest &request) = 0;
};

// Qt's dialogs. Without a display nothing is shown and every dialog
// answers as cancelled, so an unattended program never waits for a click.
class QtFileDialogs : public FileDialogs {
public:
    FileDialogAnswer runFileDialog(const FileDialogRequest &request) override;
    QString runFolderDialog(const FolderDialogRequest &request) override;
};

// Records every request and answers from queues; an empty queue answers
// as a cancelled dialog.
class ScriptedFileDialogs : public FileDialogs {
public:
    std::vector<FileDialogRequest> fileRequests;
    std::vector<FolderDialogRequest> folderRequests;
    std::deque<FileDialogAnswer> fileAnswers;
    QStringList folderAnswers;

    // Queues an accepted answer choosing path with the given filter pair.
    void choose(const QString &path, int filterIndex = 1);
    void cancel();

    FileDialogAnswer runFileDialog(const FileDialogRequest &request) override;
    QString runFolderDialog(const FolderDialogRequest &request) override;
};

// The dialogs of the running program (Qt's).
FileDialogs &defaultFileDialogs();

// ---- texts

// The answer of a cancelled file dialog: one NUL character. Callers treat
// any answer of length 1 as cancelled.
QString cancelMarker();
inline bool isCancelled(const QString &fileAnswer) { return fileAnswer.size() == 1; }

// The text before the first NUL character.
QString trimAtNull(const QString &text);

// The filter as the dialog list: every "|" and ":" becomes a NUL and two
// NULs end it. A description must therefore hold no ":".
QString filterToNulList(const QString &filter);

// The filter as Qt name filters, one per description/pattern pair
// ("All files (*)"). A "*.*" pattern matches every file, also one without
// a dot in its name.
QStringList qtNameFilters(const QString &filter);

// ---- routines

struct OpenDialogArgs {
    QString fileName;
    QString fileTitle;
    bool fileMustExist = false;
    bool multiSelect = false;
    bool readOnly = false;
    bool hideReadOnly = false;
    QString filter;
    int filterIndex = 1;
    QString initialDir;
    QString title;
    QString defaultExt;
    QWidget *owner = nullptr;
    int flags = 0;
};

struct SaveDialogArgs {
    QString fileName;
    QString fileTitle;
    bool overwritePrompt = false;
    QString filter;
    int filterIndex = 1;
    QString initialDir;
    QString title;
    QString defaultExt;
    QWidget *owner = nullptr;
    int flags = 0;
};

// The open dialog. On OK: true, fileName the chosen path (with
// multi-select the first one), fileTitle its name without folder,
// filterIndex the pair chosen, flags those the dialog ran with, readOnly
// true when the read-only box was ticked. On cancel: false, fileName and
// fileTitle the cancel marker, flags 0, filterIndex -1.
bool showOpenDialog(FileDialogs &dialogs, OpenDialogArgs &args);
// The save dialog; the same, but filterIndex 0 on cancel.
bool showSaveDialog(FileDialogs &dialogs, SaveDialogArgs &args);

// The flags the dialogs run with.
int openDialogFlags(const OpenDialogArgs &args);
int saveDialogFlags(const SaveDialogArgs &args);

// The folder browser: the chosen folder's path, or "" when cancelled.
QString showFolderDialog(FileDialogs &dialogs, QWidget *owner, const QString &title,
                         const QString &initialFolder);

// The one-line folder chooser: the chosen folder, or initialFolder when
// the browser was cancelled.
QString browseFolder(FileDialogs &dialogs, QWidget *owner, const QString &title,
                     const QString &initialFolder);

// The folder chooser behind a browse button: starts at the box's folder,
// or at the home folder while the box is empty; a cancelled browser leaves
// the box as it was (also empty).
QString browseFolderForBox(FileDialogs &dialogs, QWidget *owner, const QString &title,
                           const QString &boxText);

// Where a browse button starts while its box is empty.
QString emptyBoxStartFolder();

} // namespace corvane
