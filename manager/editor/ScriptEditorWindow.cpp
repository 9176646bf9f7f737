/*
 * Shows the palette and the current Dirwatcher's script in two trees and turns clicks, keys, menus
 * and drags into calls on the script editor's model. Handlers change the model first; syncTree
 * then brings the script tree, its selection and the toolbar into line with it. Each tree item
 * carries its model key in UserRole, which is how a click finds its node again. An event filter on
 * the trees and their viewports takes the mouse, key and drop events, and drag_ holds the drag
 * under way between them.
 */
#include "manager/editor/ScriptEditorWindow.h"

#include "manager/app/WatchModel.h"

#include "common/DrawnIcon.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <functional>

namespace corv {

namespace {

// The format name is the same in every window of this class, so it does not show where a drag came
// from; the token stored under it does, see ownDrag.
const QString kDragMime = QStringLiteral("application/x-corvane-script-drag");

// Stands in when the manager was built without plug-ins.
struct NoPlugins : ToolboxProvider {
    std::unique_ptr<corvane::plugin::Toolbox> create(const QString &, QString *error) override
    {
        if (error)
            *error = QStringLiteral("No plug-ins");
        return nullptr;
    }
};

ToolboxProvider &providerOf(ManagerApp &app)
{
    static NoPlugins none;
    return app.plugins() ? *app.plugins() : none;
}

// A twip is 1/1440 inch, so at 96 pixels to the inch one pixel is 15 twips. The 300-twip scroll
// band at the top of the script tree therefore covers pixel rows 0 to 19.
constexpr int toTwips(int pixels) { return pixels * 15; }

// A left click with any of these opens the line menu.
constexpr Qt::KeyboardModifiers kMenuModifiers = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;

QPoint screenTwips(const QPoint &globalPos) { return {toTwips(globalPos.x()), toTwips(globalPos.y())}; }

// A tile of `colour` with a white sign, on the 16-unit grid of drawnIcon.
QIcon tile(const QColor &colour, const std::function<void(QPainter &)> &sign)
{
    // Pen and brush are both white when the sign is drawn. A sign that wants only outlines or only
    // filled shapes has to switch the other one off itself.
    return corvane::drawnIcon([&](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
        p.setPen(QPen(Qt::white, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::white);
        sign(p);
    });
}

QIcon folder(const QColor &colour)
{
    return corvane::drawnIcon([&](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawRect(QRectF(1.5, 3, 6, 2));
        p.drawRect(QRectF(1.5, 4.5, 13, 9.5));
    });
}

// The size is set in pixels, not points, so the letter is measured in units of the 16-unit grid
// and does not depend on the device's resolution.
void sign(QPainter &p, const QString &text)
{
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(11);
    p.setFont(f);
    p.drawText(QRectF(1.5, 1.5, 13, 13), Qt::AlignCenter, text);
}

// The pictures of the fixed images 1..16 (the catalogue's icon files come
// after them), each at 16 and 32 pixels so that neither icon size shows a
// picture cut or shrunk. Any other index, and a plug-in whose icon file is
// missing, shows the plain page.
QIcon designImage(int index)
{
    switch (index) {
    case kImageRoot: // the script
        return tile(QColor(70, 80, 100), [](QPainter &p) {
            for (qreal y : {5.0, 8.0, 11.0})
                p.drawLine(QPointF(4.5, y), QPointF(11.5, y));
        });
    case 2: // Workflow
        return folder(QColor(90, 110, 150));
    case 3: // ErrorAction: what happens when a command fails
        return tile(QColor(190, 50, 50), [](QPainter &p) {
            p.drawLine(QPointF(8, 4.5), QPointF(8, 8.8));
            p.drawPoint(QPointF(8, 11.5));
        });
    case 4: // IfThenElse: one way or the other
        return tile(QColor(50, 100, 180), [](QPainter &p) {
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(QPolygonF({QPointF(4.5, 4.5), QPointF(8, 8), QPointF(11.5, 4.5)}));
            p.drawLine(QPointF(8, 8), QPointF(8, 12));
        });
    case 5: // ForkDirwatcher: another Dirwatcher runs from here
        return tile(QColor(50, 140, 70), [](QPainter &p) {
            p.drawLine(QPointF(5, 12), QPointF(5, 4));
            p.drawLine(QPointF(5, 8.5), QPointF(10, 8.5));
            p.setPen(Qt::NoPen);
            p.drawPolygon(QPolygonF({QPointF(9.5, 6), QPointF(12.5, 8.5), QPointF(9.5, 11)}));
        });
    case 6: // User Defined
        return folder(QColor(180, 120, 50));
    case kImageUserModule: // a program of the user's
        return tile(QColor(40, 130, 130), [](QPainter &p) {
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(QPolygonF({QPointF(4.5, 5), QPointF(7.5, 8), QPointF(4.5, 11)}));
            p.drawLine(QPointF(8.5, 11), QPointF(11.5, 11));
        });
    case kImageUnknown:
        return tile(QColor(130, 130, 130), [](QPainter &p) { sign(p, QStringLiteral("?")); });
    case 12: // DoWhile: round again
        return tile(QColor(200, 120, 30), [](QPainter &p) {
            p.setBrush(Qt::NoBrush);
            // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. This one
            // starts at the top (90) and runs 270 degrees round to the right-hand side; the arrow
            // head below sits on its upper end, in the open quarter.
            p.drawArc(QRectF(4.5, 4.5, 7, 7), 90 * 16, 270 * 16);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawPolygon(QPolygonF({QPointF(8, 2.5), QPointF(11, 4.5), QPointF(8, 6.5)}));
        });
    case 13: // EndDaemon: off
        return tile(QColor(130, 30, 30), [](QPainter &p) {
            p.setBrush(Qt::NoBrush);
            // From 120 degrees through 300 more the arc ends at 420, that is 60, which leaves a
            // gap of 60 degrees at the top for the upright stroke.
            p.drawArc(QRectF(4.5, 4.8, 7, 7), 120 * 16, 300 * 16);
            p.drawLine(QPointF(8, 3.5), QPointF(8, 8));
        });
    case 14: // StopDaemon: processing stops
        return tile(QColor(160, 90, 40), [](QPainter &p) {
            p.setPen(Qt::NoPen);
            p.drawRect(QRectF(5, 5, 6, 6));
        });
    case kImageOffOrComment: // a line switched off, or a comment
        return tile(QColor(150, 150, 150), [](QPainter &p) {
            p.drawLine(QPointF(6.5, 11.5), QPointF(8.5, 4.5));
            p.drawLine(QPointF(9.5, 11.5), QPointF(11.5, 4.5));
        });
    case kImageParameter:
        return corvane::drawnIcon([](QPainter &p) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(90, 110, 160));
            p.drawPolygon(QPolygonF({QPointF(8, 5), QPointF(11, 8), QPointF(8, 11), QPointF(5, 8)}));
        });
    default: // a command without a picture of its own
        return corvane::drawnIcon([](QPainter &p) {
            p.setPen(QPen(QColor(110, 110, 120), 1));
            p.setBrush(QColor(235, 235, 240));
            p.drawPolygon(QPolygonF({QPointF(3.5, 1.5), QPointF(9.5, 1.5), QPointF(12.5, 4.5), QPointF(12.5, 14.5),
                                     QPointF(3.5, 14.5)}));
        });
    }
}

// No item gives "", which the drag and the editor take as empty space.
QString keyOf(const QTreeWidgetItem *item) { return item ? item->data(0, Qt::UserRole).toString() : QString(); }

struct ToolbarButton {
    const char *key, *caption, *tooltip;
    QStyle::StandardPixmap picture;
};

// In the toolbar's order; a null key is a separator.
constexpr ToolbarButton kSeparator{nullptr, nullptr, nullptr, QStyle::SP_CustomBase};
// The keys are what toolbarClick branches on and what button looks up, so a key changed here must
// change there too. Note that "clear" deletes one line, while "clearall" empties the script.
const ToolbarButton kToolbar[] = {
    kSeparator,
    {"close", "Exit", "Exit CommandScript", QStyle::SP_DialogCloseButton},
    {"small", "Small", "Small Icons", QStyle::SP_FileDialogListView},
    {"large", "Large", "Large Icons", QStyle::SP_FileDialogDetailedView},
    kSeparator,
    {"up", "Up", "Move Command Up", QStyle::SP_ArrowUp},
    {"down", "Down", "Move Command Down", QStyle::SP_ArrowDown},
    {"comment", "On/Off", "Toggle Comment", QStyle::SP_DialogNoButton},
    {"clear", "Delete", "Delete Command", QStyle::SP_TrashIcon},
    kSeparator,
    {"clearall", "Clear", "Clear CommandScript", QStyle::SP_DialogDiscardButton},
    {"save", "Save", "Save To Disk", QStyle::SP_DialogSaveButton},
    {"load", "Load", "Load From Disk", QStyle::SP_DialogOpenButton},
    kSeparator,
};

} // namespace

// Members are initialised in the order the class declares them, and commandEditor_ takes a
// reference to what dialogs_ holds, so dialogs_ has to be declared before it. The token is a
// random 64-bit number in hex, drawn anew for each window.
ScriptEditorWindow::ScriptEditorWindow(ManagerApp &app)
    : editor(app.st, app.boxes()),
      app_(app),
      dialogs_(std::make_unique<NoCommandDialogs>()),
      commandEditor_(app.st, providerOf(app), *dialogs_, [this] { editor.rebuild(); }),
      dragToken_(QString::number(QRandomGenerator::global()->generate64(), 16))
{
    setWindowTitle(QStringLiteral("Corvane · Command Script Setup"));
    // Below this the trees have no room; the window snaps back to it.
    setMinimumSize(twipsToPixels(8295), twipsToPixels(6945));
    resize(twipsToPixels(8175), twipsToPixels(6540));
    setAcceptDrops(true); // to refuse drops on its bare surface

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    buildToolbar();
    layout->addWidget(commandToolbar);
    dirwatcherBar = new QToolBar(this);
    auto *txtSelect = new QLabel(QStringLiteral("Select Dirwatcher :"), dirwatcherBar);
    QFont bold = txtSelect->font();
    bold.setBold(true);
    txtSelect->setFont(bold);
    dirwatcherBar->addWidget(txtSelect);
    cmbDirwatcherList = new QComboBox(dirwatcherBar);
    cmbDirwatcherList->setToolTip(QStringLiteral("available dirwatchers"));
    cmbDirwatcherList->setMinimumWidth(twipsToPixels(3255));
    dirwatcherBar->addWidget(cmbDirwatcherList);
    layout->addWidget(dirwatcherBar);
    // activated is sent for the user's choice only, not when code fills the box or sets its index;
    // such code has to call switchDirwatcher itself.
    connect(cmbDirwatcherList, &QComboBox::activated, this, &ScriptEditorWindow::switchDirwatcher);

    fraCommandScript = new QGroupBox(QStringLiteral("Command Script"), this);
    QFont frameFont = fraCommandScript->font();
    frameFont.setBold(true);
    fraCommandScript->setFont(frameFont);
    auto *frameLayout = new QVBoxLayout(fraCommandScript);
    splitter = new QSplitter(Qt::Horizontal, fraCommandScript);
    splitter->setChildrenCollapsible(false);
    QFont treeFont(QStringLiteral("Courier"));
    treeFont.setStyleHint(QFont::TypeWriter);
    treeFont.setPointSizeF(9.75);
    // The order matters: the palette becomes the splitter's first pane and the script its second,
    // which the stretch factor below and the sizes set in open rely on. The filter goes on the
    // viewports because a scroll area receives its mouse and drop events there.
    for (QTreeWidget **tree : {&tvCommandList, &tvCommandScript}) {
        *tree = new QTreeWidget(splitter);
        (*tree)->setHeaderHidden(true);
        (*tree)->setFont(treeFont);
        (*tree)->setSelectionMode(QAbstractItemView::SingleSelection);
        (*tree)->viewport()->installEventFilter(this);
        splitter->addWidget(*tree);
    }
    // The catalogue keeps 2000 twips; the script keeps what the catalogue's
    // widest setting leaves it.
    tvCommandList->setMinimumWidth(twipsToPixels(2000));
    tvCommandScript->setMinimumWidth(twipsToPixels(2000 - 740));
    // A double click opens the command for editing, so it must not fold the line as well.
    tvCommandScript->setExpandsOnDoubleClick(false);
    // One scroll step is one row in this mode, so each tick of the timer moves the script by a
    // line.
    tvCommandScript->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    tvCommandScript->setUniformRowHeights(true);
    tvCommandScript->viewport()->setAcceptDrops(true); // its drops are handled here
    // Key and focus events go to the tree itself, not to its viewport, so it needs the filter as
    // well.
    tvCommandScript->installEventFilter(this);
    splitter->setStretchFactor(1, 1);
    frameLayout->addWidget(splitter);
    layout->addWidget(fraCommandScript, 1);
    // Kept in twips, the unit from which open converts the palette's width back to pixels.
    connect(splitter, &QSplitter::splitterMoved, this,
            [this] { app_.st.scriptListWidth = toTwips(tvCommandList->width()); });

    autoScrollTimer = new QTimer(this);
    // Ten ticks a second, so automatic scrolling runs at up to ten lines a second.
    autoScrollTimer->setInterval(100);
    connect(autoScrollTimer, &QTimer::timeout, this, &ScriptEditorWindow::autoScrollTick);

    connect(tvCommandList, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *item) { app_.catalogue.palette.selectedKey = keyOf(item); });
    connect(tvCommandList, &QTreeWidget::itemDoubleClicked, this, [this] { appendFromPalette(); });
    // syncTree also sets the selection, and syncing_ keeps that from coming back here as a click.
    // After a real click it corrects the view: the root loses its mark because the editor selects
    // nothing for it, and if the view dropped its selection, click ignores the empty key and the
    // old node is marked again.
    connect(tvCommandScript, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (syncing_)
            return;
        const QList<QTreeWidgetItem *> sel = tvCommandScript->selectedItems();
        editor.click(sel.isEmpty() ? QString() : keyOf(sel.first()));
        syncTree();
    });
    connect(tvCommandScript, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        if (const int line = keyNumber(keyOf(item)).value_or(0); line > 0)
            editLine(line, QCursor::pos());
    });

    editor.addUserDefinedModule = [this] { app_.userModules.addUserDefinedModule(); };
    watchModel(app_.catalogue.paletteChanged, this);
    refresh();
}

ScriptEditorWindow::~ScriptEditorWindow() = default;

void ScriptEditorWindow::setCommandDialogs(std::unique_ptr<CommandDialogs> dialogs)
{
    if (!dialogs)
        dialogs = std::make_unique<NoCommandDialogs>();
    // The command editor is pointed at the new dialogs first. The move below destroys the old
    // ones, and in the other order it would for a moment refer to an object that is gone.
    commandEditor_.setDialogs(*dialogs);
    dialogs_ = std::move(dialogs);
}

void ScriptEditorWindow::buildToolbar()
{
    commandToolbar = new QToolBar(this);
    for (const ToolbarButton &b : kToolbar) {
        if (!b.key) {
            commandToolbar->addSeparator();
            continue;
        }
        const QString key = QLatin1String(b.key);
        // The click handler keeps its own copy of the key, since the loop's variable is gone by
        // the time a button is pressed.
        QAction *a = commandToolbar->addAction(style()->standardIcon(b.picture), QLatin1String(b.caption), this,
                                        [this, key] { toolbarClick(key); });
        a->setToolTip(QLatin1String(b.tooltip));
        a->setObjectName(key);
        buttons_[key] = a;
    }
}

QAction *ScriptEditorWindow::button(const QString &key) const
{
    const auto it = buttons_.find(key);
    return it == buttons_.end() ? nullptr : it->second;
}

void ScriptEditorWindow::applyToolbar()
{
    // button gives null for a key that is not in kToolbar, and the results are used directly here,
    // so these five rows have to stay in the table.
    button(QStringLiteral("up"))->setEnabled(editor.upEnabled);
    button(QStringLiteral("down"))->setEnabled(editor.downEnabled);
    button(QStringLiteral("comment"))->setEnabled(editor.commentEnabled);
    button(QStringLiteral("clear"))->setEnabled(editor.deleteEnabled);
    button(QStringLiteral("clearall"))->setEnabled(editor.clearAllEnabled);
}

void ScriptEditorWindow::open()
{
    {
        const QSignalBlocker block(cmbDirwatcherList);
        cmbDirwatcherList->clear();
        cmbDirwatcherList->addItems(app_.list.names);
        cmbDirwatcherList->setCurrentIndex(app_.list.selectedIndex);
    }
    switchDirwatcher(app_.list.selectedIndex);
    setWindowModality(Qt::ApplicationModal);
    showMaximized();
    // The palette keeps its width; the script takes the rest, now and at
    // every resize.
    const int palette = twipsToPixels(app_.st.scriptListWidth);
    // With a splitter of 1500 pixels, a handle of 5 and a palette of 300, the script gets 1195.
    // The lower limit of 1 keeps the size positive when the palette is wider than the splitter.
    splitter->setSizes({palette, std::max(1, splitter->width() - splitter->handleWidth() - palette)});
}

void ScriptEditorWindow::switchDirwatcher(int index)
{
    if (index < 0 || index >= app_.st.dirwatcherCount())
        return;
    // showCurrent takes its record from the current Dirwatcher in the state, not from index, so
    // the selection has to change before the editor is asked to show it.
    app_.list.select(index); // the main window shows it too
    app_.list.refreshGlobalConstantMenu();
    app_.list.refreshLocalConstantMenu();
    editor.showCurrent();
    fraCommandScript->setTitle(QStringLiteral("Command Script - ")
                               + app_.st.dirwatchers[size_t(index)].Description);
    syncTree();
}

// Each branch changes the model or the state and leaves the drawing to the syncTree call at the
// end. Only a reload the user declines leaves early, with nothing changed.
void ScriptEditorWindow::toolbarClick(const QString &key)
{
    if (key == QLatin1String("close")) {
        hide();
    } else if (key == QLatin1String("small") || key == QLatin1String("large")) {
        // The flag has to be set first, because loadIcons and applyIconSize read it when the
        // refilled palette is drawn. The rebuild of the script after that also drops the selection
        // and switches off the buttons that depend on it.
        app_.st.largeIcons = key == QLatin1String("large");
        app_.catalogue.fillModulePalette(); // the palette refreshes itself
        editor.rebuild();
    } else if (key == QLatin1String("up")) {
        editor.moveUp();
    } else if (key == QLatin1String("down")) {
        editor.moveDown();
    } else if (key == QLatin1String("comment")) {
        editor.toggleLine();
    } else if (key == QLatin1String("clear")) {
        // With no line selected this is 0, which deleteCommand turns away before it asks anything.
        popupLine_ = editor.currentLine();
        editor.deleteCommand(popupLine_);
    } else if (key == QLatin1String("clearall")) {
        editor.clearScript();
    } else if (key == QLatin1String("save")) {
        app_.config.saveConfiguration(false);
    } else if (key == QLatin1String("load")) {
        // Reloading drops what was changed since the last save: ask first,
        // as every other way of reading the file does.
        if (!app_.config.confirmDiscardChanges())
            return;
        app_.config.loadConfiguration();
        app_.list.refreshGlobalConstantMenu();
        app_.list.refreshLocalConstantMenu();
        // The reloaded file may hold other Dirwatchers: list them anew and
        // show the main window's current one.
        const QSignalBlocker block(cmbDirwatcherList);
        cmbDirwatcherList->clear();
        cmbDirwatcherList->addItems(app_.list.names);
        cmbDirwatcherList->setCurrentIndex(app_.list.selectedIndex);
        // switchDirwatcher returns at once for a negative index, which would leave the old script
        // and title on show, so an empty list gets a branch of its own.
        if (app_.list.selectedIndex >= 0) {
            switchDirwatcher(app_.list.selectedIndex);
        } else {
            editor.showCurrent();
            fraCommandScript->setTitle(QStringLiteral("Command Script"));
        }
    }
    syncTree();
}

void ScriptEditorWindow::editLine(int line, const QPoint &globalPos)
{
    const QPoint at = screenTwips(globalPos);
    // The callback given to commandEditor_ in the constructor rebuilds the model, and a rebuild
    // drops the selection, so the edited line is selected again afterwards.
    commandEditor_.editLine({line, at.x(), at.y()});
    editor.reselect(line);
    syncTree();
}

// --- the palette

void ScriptEditorWindow::loadIcons()
{
    // Image numbers start at 1, so the table has one slot more than the list and slot 0 stays an
    // empty icon: 16 fixed images and 3 plug-in images make 20 slots. An image past the fixed ones
    // that has no file gets the plain page from designImage.
    const ImageList &list = app_.st.largeIcons ? app_.catalogue.largeImages : app_.catalogue.smallImages;
    icons_.assign(size_t(list.count() + 1), QIcon());
    for (int i = 1; i <= list.count(); ++i) {
        const QString &file = list.at(i).file;
        icons_[size_t(i)] = file.isEmpty() ? designImage(i) : QIcon(file);
    }
}

QIcon ScriptEditorWindow::image(int index) const
{
    // Numbers outside the table, 0 included, give an empty icon instead of reading past its ends.
    return index > 0 && index < int(icons_.size()) ? icons_[size_t(index)] : QIcon();
}

void ScriptEditorWindow::applyIconSize()
{
    const int size = app_.st.largeIcons ? 32 : 16;
    const int indent = twipsToPixels(app_.st.largeIcons ? 250 : 100);
    for (QTreeWidget *tree : {tvCommandList, tvCommandScript}) {
        tree->setIconSize(QSize(size, size));
        tree->setIndentation(indent);
    }
}

void ScriptEditorWindow::refresh()
{
    loadIcons();
    applyIconSize();
    // Clearing and refilling the tree changes its current item. With signals on, the handler set
    // in the constructor would overwrite palette.selectedKey, which the loop below still needs to
    // mark the same node again.
    const QSignalBlocker block(tvCommandList);
    tvCommandList->clear();
    paletteItems_.clear();
    // One pass is enough: PaletteTree takes a node only when its parent is already there, so
    // parents come before their children.
    for (const PaletteNode &n : app_.catalogue.palette.nodes()) {
        QTreeWidgetItem *item = nullptr;
        if (n.parentKey.isEmpty())
            item = new QTreeWidgetItem(tvCommandList, QStringList{n.text});
        else if (QTreeWidgetItem *parent = paletteItem(n.parentKey))
            item = new QTreeWidgetItem(parent, QStringList{n.text});
        if (!item)
            continue;
        item->setData(0, Qt::UserRole, n.key);
        item->setIcon(0, image(n.image));
        paletteItems_.insert(n.key, item);
        if (n.key == app_.catalogue.palette.selectedKey)
            tvCommandList->setCurrentItem(item);
    }
    if (QTreeWidgetItem *root = paletteItem(kScriptRootKey))
        root->setExpanded(app_.catalogue.palette.rootExpanded);
    // The script's pictures come from the same lists.
    shownGeneration_ = -1;
    // The generation starts at 0 and only counts up, so it never equals -1. This call therefore
    // rebuilds the script tree with the new icons even when the model has not changed.
    syncTree();
}

QTreeWidgetItem *ScriptEditorWindow::paletteItem(const QString &key) const { return paletteItems_.value(key); }

QString ScriptEditorWindow::paletteSelectedText() const
{
    // Looked up in the catalogue by key instead of read from the widget; the palette tree's
    // handler keeps selectedKey in step with its current item.
    const PaletteNode *n = app_.catalogue.palette.find(app_.catalogue.palette.selectedKey);
    return n ? n->text : QString();
}

void ScriptEditorWindow::appendFromPalette()
{
    editor.addCommand(paletteSelectedText());
    syncTree();
    // Appending does not move the selection, and syncTree has just scrolled to the selected line
    // if there is one. This brings the last line into view instead.
    const DirwatcherRecord *dw = editor.currentRecord();
    scrollToLine(dw ? dw->CommandCount : 0);
}

// --- the script tree

QTreeWidgetItem *ScriptEditorWindow::makeScriptItem(const ScriptTreeNode &node) const
{
    // The item has no parent yet, so it belongs to the caller until it is added to a tree.
    auto *item = new QTreeWidgetItem(QStringList{node.text});
    item->setData(0, Qt::UserRole, node.key);
    item->setIcon(0, image(node.image));
    return item;
}

void ScriptEditorWindow::rebuildScriptWidget()
{
    tvCommandScript->setUpdatesEnabled(false);
    // This deletes the items, and scriptItems_ holds plain pointers to them, so the map is emptied
    // along with the tree.
    tvCommandScript->clear();
    scriptItems_.clear();
    scriptItems_.reserve(int(editor.nodes.size()));
    shownHighlight_.clear(); // its node is gone
    // Built detached and handed to the tree at once: far cheaper than
    // adding thousands of nodes to a shown tree one by one.
    QTreeWidgetItem *root = nullptr;
    QList<QTreeWidgetItem *> lines;
    QTreeWidgetItem *line = nullptr;
    // A parameter goes under the line met last, without a look at its parent key. The model must
    // therefore list each line's parameters straight after the line.
    for (const ScriptTreeNode &n : editor.nodes) {
        QTreeWidgetItem *item = makeScriptItem(n);
        scriptItems_.insert(n.key, item);
        if (n.parentKey.isEmpty())
            root = item;
        else if (n.parentKey == kScriptRootKey)
            lines.append(line = item);
        else if (line)
            line->addChild(item);
    }
    if (root) {
        root->addChildren(lines);
        // The root must be in the tree before it is expanded, as setExpanded does nothing for an
        // item without a view.
        tvCommandScript->addTopLevelItem(root);
        root->setExpanded(true);
    }
    tvCommandScript->setUpdatesEnabled(true);
    // These two values tell the next syncTree what is already drawn: the same generation with more
    // nodes means lines were appended.
    shownGeneration_ = editor.generation;
    shownNodes_ = editor.nodes.size();
}

void ScriptEditorWindow::syncTree()
{
    // Held until the selection below is set, since the selection handler would otherwise start
    // another click and another sync from within this one.
    syncing_ = true;
    if (shownGeneration_ != editor.generation) {
        rebuildScriptWidget();
    } else {
        // Appended lines: one node each under the root.
        QTreeWidgetItem *root = scriptItem(kScriptRootKey);
        // With 40 nodes drawn and 41 in the model, this runs once, for the node at position 40. It
        // also catches up when several lines were appended since the last call.
        for (; shownNodes_ < editor.nodes.size(); ++shownNodes_) {
            const ScriptTreeNode &n = editor.nodes[shownNodes_];
            QTreeWidgetItem *parent = scriptItems_.value(n.parentKey, root);
            if (!parent)
                continue;
            QTreeWidgetItem *item = makeScriptItem(n);
            scriptItems_.insert(n.key, item);
            parent->addChild(item);
        }
    }
    // The editor's selection wins over the widget's: whatever the view had marked, the node named
    // by selectedKey is marked now.
    QTreeWidgetItem *selected = scriptItem(editor.selectedKey);
    if (selected) {
        tvCommandScript->setCurrentItem(selected);
        tvCommandScript->scrollToItem(selected);
    } else {
        tvCommandScript->clearSelection();
        // Qt keeps the current item apart from the selection, so it has to be reset separately.
        tvCommandScript->setCurrentItem(nullptr);
    }
    syncing_ = false;
    applyToolbar();
}

QTreeWidgetItem *ScriptEditorWindow::scriptItem(const QString &key) const { return scriptItems_.value(key); }

void ScriptEditorWindow::scrollToLine(int line)
{
    // The key also contains the command's name, so the line cannot be looked up by number. The
    // test for C passes over parameter nodes, which can carry their line's number too.
    for (auto it = scriptItems_.cbegin(); it != scriptItems_.cend(); ++it)
        if (it.key().startsWith(QLatin1Char('C')) && keyNumber(it.key()) == line) {
            tvCommandScript->scrollToItem(it.value());
            return;
        }
}

// --- mouse, drag and drop

bool ScriptEditorWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == tvCommandScript) {
        // Opening a menu or changing to another window does not count as leaving the tree, so the
        // buttons keep their state then. Any other loss of focus switches them off.
        if (event->type() == QEvent::FocusOut
            && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason
            && static_cast<QFocusEvent *>(event)->reason() != Qt::ActiveWindowFocusReason) {
            editor.focusLost();
            applyToolbar();
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // Enter edits the selected line with the dialog placed at the lower left corner of its
            // row, as there is no click to take a position from. The key is consumed so that the
            // tree does not act on it too.
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && editor.currentLine() > 0) {
                const QRect r = tvCommandScript->visualItemRect(tvCommandScript->currentItem());
                editLine(editor.currentLine(), tvCommandScript->viewport()->mapToGlobal(r.bottomLeft()));
                return true;
            }
        }
        return false;
    }
    QTreeWidget *tree = watched == tvCommandList->viewport()   ? tvCommandList
                        : watched == tvCommandScript->viewport() ? tvCommandScript
                                                                 : nullptr;
    if (!tree)
        return QWidget::eventFilter(watched, event);
    // Returning true keeps an event from the view, false lets the view handle it as usual.
    // Ordinary presses and releases are thus noted here and still select nodes.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        press(tree, me);
        // A modifier click opens the line menu; the view must not take it
        // as a click that toggles the selection off.
        if (tree == tvCommandScript && me->button() == Qt::LeftButton && (me->modifiers() & kMenuModifiers)) {
            // Marking the item runs the selection handler, so the editor already knows the line
            // when the release asks for it to open the menu.
            if (QTreeWidgetItem *item = tvCommandScript->itemAt(me->position().toPoint()))
                tvCommandScript->setCurrentItem(item);
            return true;
        }
        return false;
    }
    case QEvent::MouseMove:
        return move(tree, static_cast<QMouseEvent *>(event));
    case QEvent::MouseButtonRelease:
        if (tree == tvCommandScript)
            scriptRelease(static_cast<QMouseEvent *>(event));
        else
            paletteRelease(static_cast<QMouseEvent *>(event));
        return false;
    // The script tree takes only this window's own drags, and does so
    // itself: the view's own drop handling never runs.
    case QEvent::DragEnter:
    // QDragEnterEvent derives from QDragMoveEvent, so the one cast below serves both.
    case QEvent::DragMove:
        if (tree != tvCommandScript)
            return false;
        if (auto *de = static_cast<QDragMoveEvent *>(event); ownDrag(de->mimeData())) {
            dragOver(de->position().toPoint());
            de->acceptProposedAction();
        } else {
            de->ignore();
        }
        return true;
    case QEvent::DragLeave:
        if (tree != tvCommandScript)
            return false;
        // The scroll band reaches 100 twips beyond the tree's edges, so the position is judged
        // once more on leaving. Five pixels above the tree is -75 and scrolling goes on; ten
        // pixels is -150 and the timer stops.
        if (drag_.pressed())
            dragOver(tvCommandScript->viewport()->mapFromGlobal(QCursor::pos()));
        return true;
    case QEvent::Drop:
        if (tree != tvCommandScript)
            return false;
        if (auto *de = static_cast<QDropEvent *>(event); ownDrag(de->mimeData())) {
            de->acceptProposedAction();
            drop();
        } else {
            de->ignore();
        }
        return true;
    default:
        return false;
    }
}

// Runs before the view handles the press, so the node is taken from the pointer's position and not
// from the selection. A press on empty space records an empty key, and move then starts no drag.
void ScriptEditorWindow::press(QTreeWidget *tree, QMouseEvent *event)
{
    const QTreeWidgetItem *item = tree->itemAt(event->position().toPoint());
    drag_.press(keyOf(item), item ? item->text(0) : QString(), tree == tvCommandList, app_.st);
    pressPos_ = event->position().toPoint();
}

bool ScriptEditorWindow::move(QTreeWidget *tree, QMouseEvent *event)
{
    // Only the left button alone drags. With a second button held, or after a press on empty
    // space, the movement is left to the view.
    if (event->buttons() != Qt::LeftButton || !drag_.pressed())
        return false;
    if ((event->position().toPoint() - pressPos_).manhattanLength() < QApplication::startDragDistance())
        return true; // a press that may become a drag keeps the selection
    // The pressed node is what a drop appends or moves.
    if (drag_.fromCatalogue())
        tree->setCurrentItem(paletteItem(drag_.pressedKey()));
    auto *qdrag = new QDrag(tree);
    qdrag->setMimeData(dragMimeData());
    const QIcon picture = drag_.iconIndex() ? image(drag_.iconIndex()) : style()->standardIcon(QStyle::SP_BrowserStop);
    qdrag->setPixmap(picture.pixmap(tree->iconSize()));
    // exec returns only when the drag has ended. The drag-over, timer and drop handlers all run
    // inside it, so drag_ has to stay filled until then.
    qdrag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    qdrag->deleteLater();
    // However the drag ended (dropped elsewhere, cancelled), it is over.
    clearDrag();
    return true;
}

QMimeData *ScriptEditorWindow::dragMimeData() const
{
    // The data carries no node, only the token: what is being dragged stays in drag_. Ownership
    // passes to the QDrag through setMimeData.
    auto *mime = new QMimeData;
    mime->setData(kDragMime, dragToken_.toLatin1());
    return mime;
}

bool ScriptEditorWindow::ownDrag(const QMimeData *mime) const
{
    // Missing data comes back as an empty array, which never matches, as the token has at least
    // one digit. A drag from another window has the format but a different token, and its pressed
    // node is unknown to drag_.
    return mime && mime->data(kDragMime) == dragToken_.toLatin1();
}

void ScriptEditorWindow::dragOver(const QPoint &pos)
{
    // Remembered for the timer, whose ticks bring no position of their own.
    dragPos_ = pos;
    const int direction = drag_.over(toTwips(pos.y()), toTwips(tvCommandScript->viewport()->height()),
                                     keyOf(tvCommandScript->itemAt(pos)));
    // A running timer is left alone: starting it again would restart its interval, and steady
    // movement of the pointer would keep putting off the next tick.
    if (!direction)
        autoScrollTimer->stop();
    else if (!autoScrollTimer->isActive())
        autoScrollTimer->start();
    showHighlight();
}

void ScriptEditorWindow::autoScrollTick()
{
    // The pointer rests while the rows move beneath it, so the node is looked up afresh at every
    // tick.
    drag_.tick(keyOf(tvCommandScript->itemAt(dragPos_)));
    showHighlight();
    tvCommandScript->verticalScrollBar()->triggerAction(drag_.scrollDirection < 0 ? QAbstractSlider::SliderSingleStepSub
                                                                                  : QAbstractSlider::SliderSingleStepAdd);
}

void ScriptEditorWindow::showHighlight()
{
    if (drag_.highlight == shownHighlight_)
        return;
    if (QTreeWidgetItem *old = scriptItem(shownHighlight_)) {
        // An empty QVariant removes the item's own colour, and the tree's normal colours show
        // again.
        old->setData(0, Qt::BackgroundRole, QVariant());
        old->setData(0, Qt::ForegroundRole, QVariant());
    }
    shownHighlight_ = drag_.highlight;
    if (QTreeWidgetItem *item = scriptItem(shownHighlight_)) {
        item->setBackground(0, palette().brush(QPalette::Highlight));
        item->setForeground(0, palette().brush(QPalette::HighlightedText));
    }
}

void ScriptEditorWindow::drop()
{
    // State and palette text are copied before clearDrag empties drag_. The clearing comes before
    // the drop is applied, so the highlight is taken off while its item still exists; the rebuild
    // may delete it.
    const DropState state = drag_.dropState();
    const QString text = paletteSelectedText();
    clearDrag();
    const DirwatcherRecord *dw = editor.currentRecord();
    const int before = dw ? dw->CommandCount : 0;
    editor.drop(state, text);
    syncTree();
    // Moving a script line leaves the count as it was and needs no scrolling here, because
    // syncTree has already shown the selected line. Only an appended command gets this far.
    if (dw && dw->CommandCount > before)
        scrollToLine(editor.currentLine() ? editor.currentLine() : dw->CommandCount);
}

void ScriptEditorWindow::clearDrag()
{
    // Clearing empties the highlight, and showHighlight then sees the difference and restores the
    // old node's colours. Without the stop, the timer would go on scrolling and highlighting after
    // the drag.
    drag_.clear();
    showHighlight();
    autoScrollTimer->stop();
}

void ScriptEditorWindow::dragEnterEvent(QDragEnterEvent *event)
{
    dragMoveEvent(event);
}

void ScriptEditorWindow::dragMoveEvent(QDragMoveEvent *event)
{
    // A script line over the window's surface stops the scrolling; nothing
    // is taken here.
    if (ownDrag(event->mimeData()) && !drag_.fromCatalogue())
        autoScrollTimer->stop();
    event->ignore();
}

void ScriptEditorWindow::scriptRelease(QMouseEvent *event)
{
    autoScrollTimer->stop();
    if (event->button() == Qt::LeftButton && (event->modifiers() & kMenuModifiers)) {
        // The menu does not block, so the line is kept for the moment an entry is chosen; the
        // delete entry uses it.
        popupLine_ = editor.currentLine();
        if (popupLine_ > 0)
            showMenu(scriptLineMenu(editor, popupLine_), event->globalPosition().toPoint());
        return;
    }
    if (event->button() == Qt::RightButton) {
        // The line under the pointer (the press selected it); a parameter
        // node edits its own line's command.
        const QString key = keyOf(tvCommandScript->itemAt(event->position().toPoint()));
        if (const int line = keyNumber(key).value_or(0); line > 0)
            editLine(line, event->globalPosition().toPoint());
    }
    clearDrag();
}

void ScriptEditorWindow::paletteRelease(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        // The node under the pointer decides which menu opens, not the selected one.
        const PaletteMenu which = paletteMenuFor(keyOf(tvCommandList->itemAt(event->position().toPoint())));
        if (which != PaletteMenu::None) {
            // The module dialog opens where the user clicked.
            const QPoint at = screenTwips(event->globalPosition().toPoint());
            app_.st.userModuleDialogLeft = at.x();
            app_.st.userModuleDialogTop = at.y();
            showMenu(paletteMenu(which), event->globalPosition().toPoint());
        }
    }
    clearDrag();
}

// --- menus

void ScriptEditorWindow::showMenu(const std::vector<MenuEntry> &entries, const QPoint &globalPos)
{
    if (popupMenu)
        popupMenu->deleteLater();
    popupMenu = new QMenu(this);
    popupMenu->setAttribute(Qt::WA_DeleteOnClose);
    for (const MenuEntry &e : entries) {
        if (e.caption == QLatin1String("-")) {
            popupMenu->addSeparator();
            continue;
        }
        QAction *a = popupMenu->addAction(e.caption);
        a->setObjectName(e.name);
        a->setEnabled(e.enabled);
        // popup below returns at once and the entry runs later, when the list passed in may be
        // gone, so the handler keeps its own copy of the name.
        const QString name = e.name;
        connect(a, &QAction::triggered, this, [this, name] { runMenuEntry(name); });
    }
    popupMenu->popup(globalPos);
}

void ScriptEditorWindow::runMenuEntry(const QString &name)
{
    // Moving and toggling act on the editor's selected line, which the modifier click has just
    // set. Deleting uses popupLine_, noted when the menu was opened.
    if (name == QLatin1String("mnuUp"))
        editor.moveUp();
    else if (name == QLatin1String("mnuDown"))
        editor.moveDown();
    else if (name == QLatin1String("mnuDisable"))
        editor.toggleLine();
    else if (name == QLatin1String("mnuDelete"))
        editor.deleteCommand(popupLine_);
    else if (name == QLatin1String("mnuUserCreate"))
        app_.userModules.addUserDefinedModule();
    else if (name == QLatin1String("mnuUserOptionsEdit"))
        app_.userModules.editUserDefinedModule();
    else if (name == QLatin1String("mnuUserRemoveModule"))
        app_.userModules.removeUserDefinedModule();
    // A module added, changed or removed renames lines' pictures.
    if (name.startsWith(QLatin1String("mnuUser")))
        editor.rebuild();
    // Runs for every entry. When the model's generation is unchanged and no node was added, it
    // only sets the selection and the buttons again.
    syncTree();
}

void ScriptEditorWindow::closeEvent(QCloseEvent *event)
{
    // Until the program itself is closing, the window is only hidden, just as the toolbar's Exit
    // does, and open can show it again.
    if (!app_.st.closing) {
        hide();
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace corv
