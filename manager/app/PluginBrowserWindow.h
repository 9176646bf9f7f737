// The plug-in browser window: a view over PluginBrowserModel.
#pragma once

#include "manager/app/PluginBrowser.h"
#include "manager/editor/ModuleCatalogue.h"

#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace corv {

// Holds the model by reference, so the model must outlive the window.
class PluginBrowserWindow : public QDialog {
    Q_OBJECT
public:
    PluginBrowserWindow(PluginBrowserModel &model, QWidget *parent = nullptr);
    void refresh();

    // These widgets belong to their Qt parents and are deleted with the window.
    QGroupBox *fraPlugins = nullptr;
    QListWidget *pluginList = nullptr, *moduleList = nullptr;
    QLineEdit *txtInfo = nullptr, *txtAuthor = nullptr;
    QLabel *picPlugin = nullptr;
    QPushButton *cmdClose = nullptr;

private:
    PluginBrowserModel &model_;
    // True while refresh() runs; the list handlers ignore signals then.
    bool refreshing_ = false;
};

} // namespace corv
