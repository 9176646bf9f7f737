/*
 * Builds the browser dialog and keeps it in step with its model. A click in either list goes to
 * the model, and refresh() then copies the model's whole state back into the widgets. Because
 * refresh() itself changes the lists' current rows, a flag stops those signals from reaching the
 * model again. The window never fills the plug-in list itself, so a list rebuilt while it exists
 * shows only after another refresh().
 */
#include "manager/app/PluginBrowserWindow.h"

#include <QGridLayout>
#include <QIcon>
#include <QStyle>
#include <QVBoxLayout>

namespace corv {

PluginBrowserWindow::PluginBrowserWindow(PluginBrowserModel &model, QWidget *parent)
    : QDialog(parent), model_(model)
{
    setWindowTitle(QStringLiteral("Corvane Plugins"));
    auto *top = new QVBoxLayout(this);
    fraPlugins = new QGroupBox(this);
    QFont bold = fraPlugins->font();
    bold.setBold(true);
    fraPlugins->setFont(bold);
    auto *g = new QGridLayout(fraPlugins);
    pluginList = new QListWidget(fraPlugins);
    moduleList = new QListWidget(fraPlugins);
    txtInfo = new QLineEdit(fraPlugins);
    txtAuthor = new QLineEdit(fraPlugins);
    // Children inherit the group box's bold font, so the lists are given the dialog's normal font
    // back.
    for (QWidget *w : {static_cast<QWidget *>(pluginList), static_cast<QWidget *>(moduleList)})
        w->setFont(font());
    for (QLineEdit *e : {txtInfo, txtAuthor}) {
        e->setReadOnly(true); // read-only rather than disabled: a long reason can be scrolled and copied
        e->setFont(bold);
    }
    picPlugin = new QLabel(fraPlugins);
    // 480 twips at 15 to the pixel give a square of 32 pixels.
    picPlugin->setFixedSize(twipsToPixels(480), twipsToPixels(480));
    g->addWidget(new QLabel(QStringLiteral("Available Plugins :"), fraPlugins), 0, 0);
    g->addWidget(new QLabel(QStringLiteral("Plugin Modules :"), fraPlugins), 0, 1);
    g->addWidget(pluginList, 1, 0);
    g->addWidget(moduleList, 1, 1);
    g->addWidget(picPlugin, 1, 2, Qt::AlignTop);
    g->addWidget(new QLabel(QStringLiteral("Info :"), fraPlugins), 2, 0);
    g->addWidget(txtInfo, 3, 0, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("Author :"), fraPlugins), 4, 0);
    g->addWidget(txtAuthor, 5, 0, 1, 3);
    top->addWidget(fraPlugins);
    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    top->addWidget(cmdClose, 0, Qt::AlignRight);
    resize(twipsToPixels(7335), twipsToPixels(4215));

    connect(pluginList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (refreshing_)
            return;
        model_.selectPlugin(row);
        refresh();
    });
    connect(moduleList, &QListWidget::currentTextChanged, this, [this](const QString &name) {
        // The text is empty when the list loses its current item, which is no choice of a command.
        if (refreshing_ || name.isEmpty())
            return;
        model_.selectModule(name);
        refresh();
    });
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::accept);
    refresh();
}

void PluginBrowserWindow::refresh()
{
    // Must be set before the first list is touched and cleared only after the last change, or
    // clear() and setCurrentRow() would start a new selection.
    refreshing_ = true;
    fraPlugins->setTitle(model_.frameCaption);
    QStringList texts;
    for (const PluginBrowserEntry &e : model_.plugins)
        texts << e.text;
    QStringList shown;
    for (int i = 0; i < pluginList->count(); ++i)
        shown << pluginList->item(i)->text();
    // The list is refilled only when its texts differ, so an ordinary click does not rebuild it
    // and lose the scroll position.
    if (shown != texts) {
        pluginList->clear();
        pluginList->addItems(texts);
    }
    pluginList->setCurrentRow(model_.selectedPlugin);
    QStringList modulesShown;
    for (int i = 0; i < moduleList->count(); ++i)
        modulesShown << moduleList->item(i)->text();
    // After a click on a command the names are unchanged, so skipping the refill keeps that
    // command highlighted. Another plug-in's names replace the list and leave no old highlight.
    if (modulesShown != model_.modules) {
        moduleList->clear();
        moduleList->addItems(model_.modules);
    }
    txtInfo->setText(model_.info);
    // Shows the start of a long text; setText() leaves the cursor at the end.
    txtInfo->setCursorPosition(0);
    txtAuthor->setText(model_.author);
    // Three cases: no picture, the style's file icon for an empty path, or the icon file scaled to
    // the label.
    if (!model_.iconShown)
        picPlugin->clear();
    else if (model_.iconFile.isEmpty())
        picPlugin->setPixmap(style()->standardIcon(QStyle::SP_FileIcon).pixmap(picPlugin->size()));
    else
        picPlugin->setPixmap(QIcon(model_.iconFile).pixmap(picPlugin->size()));
    refreshing_ = false;
}

} // namespace corv
