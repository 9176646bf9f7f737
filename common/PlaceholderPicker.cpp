/*
 * Builds a pop-up menu once, in the constructor, from two tables of token groups with the numbered
 * local and global slots between them, and turns a pick into key events for a text box. Items
 * carry an object name, by which action() and the caption setters find them again later. The token
 * is bound to its item when the item is made, so a new caption does not change what is inserted. A
 * pick runs from the item's triggered signal to pick(), which chooses the receiving widget, and on
 * to typeInto(), which sends the events.
 */
#include "common/PlaceholderPicker.h"

#include "core/PlaceholderNames.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>

namespace corvane {

namespace {

QString itemName(const QString &arrayName, int index)
{
    return QStringLiteral("%1(%2)").arg(arrayName).arg(index);
}

// A caption shows "&" as written, not as a mnemonic.
QString menuText(QString caption)
{
    return caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

PlaceholderPicker::PlaceholderPicker(QObject *parent)
    : QObject(parent), menu_(std::make_unique<QMenu>(QStringLiteral("Command")))
{
    menu_->setObjectName(QStringLiteral("mnuCommand"));
    menu_->menuAction()->setObjectName(QStringLiteral("mnuCommand"));

    auto addToken = [this](QMenu *into, const QString &name, const QString &token) {
        QAction *a = into->addAction(menuText(token));
        a->setObjectName(name);
        a->setData(token);
        // The token is captured by value because the connection outlives the constructor's locals
        // and the tables' temporary strings.
        connect(a, &QAction::triggered, this, [this, token] { pick(token); });
    };
    auto addGroup = [&](QMenu *into, const PlaceholderGroup &g) {
        QMenu *sub = into->addMenu(QString::fromLatin1(g.caption));
        sub->setObjectName(QString::fromLatin1(g.menuName));
        sub->menuAction()->setObjectName(QString::fromLatin1(g.menuName));
        for (const PlaceholderToken &t : g.tokens)
            addToken(sub, QString::fromLatin1(t.itemName), QString::fromLatin1(t.token));
    };
    auto addSeparator = [this](const QString &name) { menu_->addSeparator()->setObjectName(name); };
    // "Locals" and "Globals": a Constants and a Variables submenu of fifteen
    // numbered items each.
    auto addSlotMenu = [&](QMenu *into, const QString &name, const QString &caption,
                           const QString &arrayName, const QString &kind) {
        QMenu *sub = into->addMenu(caption);
        sub->setObjectName(name);
        sub->menuAction()->setObjectName(name);
        // Item names count from 0 and tokens from 1: i = 3 makes the item
        // "mnuLocalsConstantsLC(3)" with slotToken("LC", 4).
        for (int i = 0; i < kPlaceholderSlots; ++i)
            addToken(sub, itemName(arrayName, i), slotToken(kind, i + 1));
    };
    auto addScope = [&](const QString &scope, const QString &constArray, const QString &constKind,
                        const QString &varArray, const QString &varKind) {
        const QString name = QStringLiteral("mnu") + scope;
        QMenu *top = menu_->addMenu(scope);
        top->setObjectName(name);
        top->menuAction()->setObjectName(name);
        addSlotMenu(top, name + QStringLiteral("Constants"), QStringLiteral("Constants"), constArray, constKind);
        addSlotMenu(top, name + QStringLiteral("Variables"), QStringLiteral("Variables"), varArray, varKind);
    };

    for (const PlaceholderGroup &g : fileGroups())
        addGroup(menu_.get(), g);
    addSeparator(QStringLiteral("mnuParamBreak1"));
    addScope(QStringLiteral("Locals"), QStringLiteral("mnuLocalsConstantsLC"), QStringLiteral("LC"),
             QStringLiteral("mnuLocalsVariablesLV"), QStringLiteral("LV"));
    // These array names are what action() and setCaptions() search for, so they must stay in step
    // with the names used there.
    addScope(QStringLiteral("Globals"), QStringLiteral("mnuGlobalsConstantsGC"), QStringLiteral("GC"),
             QStringLiteral("mnuGlobalsConstantsGV"), QStringLiteral("GV"));
    addSeparator(QStringLiteral("mnuParamBreak2"));
    for (const PlaceholderGroup &g : dateTimeGroups())
        addGroup(menu_.get(), g);
}

// Defined here because the header only declares QMenu, and unique_ptr needs the complete type to
// delete it.
PlaceholderPicker::~PlaceholderPicker() = default;

QAction *PlaceholderPicker::action(const QString &name) const
{
    if (menu_->menuAction()->objectName() == name)
        return menu_->menuAction();
    // The search goes down through the submenus, so items at any depth are found. An unknown name
    // gives null.
    const auto actions = menu_->findChildren<QAction *>(name);
    return actions.isEmpty() ? nullptr : actions.first();
}

void PlaceholderPicker::setCaptions(const QString &arrayName, const QStringList &captions)
{
    // Stops at the shorter of the slot count and the list, so a short list leaves the later items
    // as they are and extra captions are ignored.
    for (int i = 0; i < kPlaceholderSlots && i < captions.size(); ++i)
        if (QAction *a = action(itemName(arrayName, i)))
            a->setText(menuText(captions[i]));
}

void PlaceholderPicker::setLocalConstantCaptions(const QStringList &captions)
{
    setCaptions(QStringLiteral("mnuLocalsConstantsLC"), captions);
}

void PlaceholderPicker::setGlobalConstantCaptions(const QStringList &captions)
{
    setCaptions(QStringLiteral("mnuGlobalsConstantsGC"), captions);
}

void PlaceholderPicker::popup(QWidget *box, const QPoint &pos)
{
    // The target stays set after the pick. A null box clears it, and the next pick then goes to
    // the focus widget.
    target_ = box;
    if (box)
        box->setFocus(Qt::PopupFocusReason);
    menu_->popup(pos);
}

void PlaceholderPicker::pick(const QString &token)
{
    // The QPointer turns null when the box is destroyed, so a late pick falls back to the focus
    // widget instead of using a dead pointer.
    QWidget *box = target_ ? target_.data() : QApplication::focusWidget();
    if (box)
        typeInto(box, token);
}

void PlaceholderPicker::typeInto(QWidget *box, const QString &text)
{
    if (!box || text.isEmpty())
        return;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
    // sendEvent delivers before it returns, which is why events on the stack will do; postEvent
    // would need them on the heap.
    QCoreApplication::sendEvent(box, &press);
    QCoreApplication::sendEvent(box, &release);
}

} // namespace corvane
