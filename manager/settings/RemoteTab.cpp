/*
 * Builds the page's widgets once and afterwards copies state between them and the models behind
 * them. A user action runs a handler that writes the typed text into RemoteSession or the global
 * settings, or starts one of the session's actions. The way back is refresh(), which overwrites
 * the widgets from the models. So that a redraw is not taken for input, the handlers either listen
 * to signals that setting a value from code does not raise, or have their signals blocked during
 * refresh().
 */
#include "manager/settings/RemoteTab.h"

#include "manager/app/BoxChecks.h"
#include "manager/app/ManagerApp.h"
#include "manager/app/WatchModel.h"
#include "manager/settings/RemoteSession.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolBar>
#include <QVBoxLayout>

#include <tuple>

namespace corv {

namespace {

// The toolbar's pictures, drawn: one per button key, and "connected" for
// the connect button while a daemon answers.
QIcon toolbarIcon(const QString &key)
{
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1.5));
    // The head's base stays at y 12 in both directions, so only tip and tail trade places. With y
    // growing downwards, down runs the shaft from 3 to 12 and puts the tip at 21; up runs it from
    // 21 to 12 and puts the tip at 3.
    const auto arrow = [&p](bool down, const QColor &colour) {
        QPainterPath path;
        const qreal tip = down ? 21 : 3, tail = down ? 3 : 21, base = 12;
        path.moveTo(12, tip);
        path.lineTo(4, base);
        path.lineTo(9, base);
        path.lineTo(9, tail);
        path.lineTo(15, tail);
        path.lineTo(15, base);
        path.lineTo(20, base);
        path.closeSubpath();
        p.setBrush(colour);
        p.drawPath(path);
    };
    if (key == QLatin1String("connect") || key == QLatin1String("connected")) {
        // two plugs, apart or joined
        const bool joined = key == QLatin1String("connected");
        p.setBrush(joined ? QColor(60, 160, 60) : QColor(150, 150, 150));
        // Joined, the squares span x 4 to 12 and 12 to 20 and share an edge; apart, they span 2 to
        // 10 and 14 to 22, leaving a gap of 4.
        p.drawRect(QRectF(joined ? 4 : 2, 8, 8, 8));
        p.drawRect(QRectF(joined ? 12 : 14, 8, 8, 8));
        p.drawLine(QPointF(0, 12), QPointF(joined ? 4 : 2, 12));
        p.drawLine(QPointF(joined ? 20 : 22, 12), QPointF(24, 12));
    } else if (key == QLatin1String("end")) {
        p.setBrush(QColor(200, 40, 40));
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.setPen(QPen(Qt::white, 2.5));
        p.drawLine(QPointF(8, 8), QPointF(16, 16));
        p.drawLine(QPointF(16, 8), QPointF(8, 16));
    } else if (key == QLatin1String("stop")) {
        p.setBrush(QColor(200, 120, 30));
        p.drawRect(QRectF(5, 5, 14, 14));
    } else if (key == QLatin1String("start")) {
        p.setBrush(QColor(50, 160, 50));
        p.drawPolygon(QPolygonF({QPointF(6, 4), QPointF(20, 12), QPointF(6, 20)}));
    } else if (key == QLatin1String("dload")) {
        arrow(true, QColor(50, 100, 200));
    } else if (key == QLatin1String("dsave")) {
        arrow(false, QColor(50, 100, 200));
    } else if (key == QLatin1String("dreload")) {
        p.setPen(QPen(QColor(50, 130, 60), 3));
        // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock: the arc
        // starts at 60 degrees, sweeps 280 and stops at 340, leaving 80 open. The triangle below
        // sits at its start, near (16, 5).
        p.drawArc(QRectF(4, 4, 16, 16), 60 * 16, 280 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(50, 130, 60));
        p.drawPolygon(QPolygonF({QPointF(13, 1), QPointF(19, 5), QPointF(12, 9)}));
    }
    return QIcon(pm);
}

} // namespace

// The handlers hold the session by reference for as long as the tab lives, so the session must not
// be replaced or destroyed before the tab.
RemoteTab::RemoteTab(ManagerApp &app, QWidget *parent) : QWidget(parent), app_(app)
{
    RemoteSession &r = *app_.remoteSession;
    auto *layout = new QVBoxLayout(this);

    auto *bar = new QToolBar(this);
    cmbRemote = new QComboBox(bar);
    cmbRemote->setEditable(true);
    cmbRemote->setMinimumWidth(180);
    // The box's text is the session's host: what the next connect takes.
    connect(cmbRemote, &QComboBox::editTextChanged, this, [&r](const QString &t) { r.hostText = t; });
    bar->addWidget(cmbRemote);
    auto button = [&](const QString &text, const QString &tip, auto action) {
        QAction *a = bar->addAction(toolbarIcon(text), text);
        a->setToolTip(tip);
        connect(a, &QAction::triggered, this, action);
        return a;
    };
    // The tip is empty because refresh() fills it in from the session, at the latest at the end of
    // this constructor.
    connectButton = button(QStringLiteral("connect"), QString(), [this, &r] {
        r.hostText = cmbRemote->currentText();
        r.connectPressed();
    });
    endButton = button(QStringLiteral("end"), QStringLiteral("End Daemon"), [&r] { r.endDaemon(); });
    stopButton = button(QStringLiteral("stop"), QStringLiteral("Stop Processing"), [&r] { r.stopProcessing(); });
    startButton = button(QStringLiteral("start"), QStringLiteral("Start Processing"), [&r] { r.startProcessing(); });
    dloadButton = button(QStringLiteral("dload"), QStringLiteral("Download Configuration From Daemon"),
                         [&r] { r.download(); });
    dsaveButton = button(QStringLiteral("dsave"), QStringLiteral("Upload Configuration To Daemon"),
                         [&r] { r.upload(); });
    dreloadButton = button(QStringLiteral("dreload"), QStringLiteral("Reload Configuration On Daemon"),
                           [&r] { r.reloadDaemon(); });
    layout->addWidget(bar);

    auto *settingsFrame = new QGroupBox(QStringLiteral("Remote Management Configuration"), this);
    auto *form = new QFormLayout(settingsFrame);
    txtRemotePort = new QLineEdit(settingsFrame);
    txtHistory = new QLineEdit(settingsFrame);
    txtCOMtimeout = new QLineEdit(settingsFrame);
    cmdClearHistory = new QPushButton(QStringLiteral("clear"), settingsFrame);
    auto *historyRow = new QHBoxLayout;
    historyRow->addWidget(txtHistory);
    historyRow->addWidget(cmdClearHistory);
    auto *timeoutRow = new QHBoxLayout;
    timeoutRow->addWidget(txtCOMtimeout);
    timeoutRow->addWidget(new QLabel(QStringLiteral("sec."), settingsFrame));
    form->addRow(QStringLiteral("Remote-Access Port :"), txtRemotePort);
    form->addRow(QStringLiteral("Remote-Host History :"), historyRow);
    form->addRow(QStringLiteral("Communication Timeout :"), timeoutRow);
    layout->addWidget(settingsFrame);
    GlobalSettingsModel &s = app_.settings;
    // The setter on typing (the history size and the time-out keep their
    // range at every key), the check on leaving.
    using G = GlobalSettingsModel;
    // The array is gone once the constructor ends, so the lambdas below copy the member pointers
    // out of it. Capturing s by reference is fine, because it names a member of the application
    // object and not a local copy.
    const std::tuple<QLineEdit *, void (G::*)(const QString &), bool (G::*)(MessageBoxes &)> boxes[] = {
        {txtRemotePort, &G::setRemotePort, &G::leaveRemotePort},
        {txtHistory, &G::setHistory, &G::leaveHistory},
        {txtCOMtimeout, &G::setComTimeout, &G::leaveComTimeout}};
    auto *checksOnLeave = new BoxChecks(this);
    for (const auto &[box, setter, leave] : boxes) {
        connect(box, &QLineEdit::textEdited, this, [&s, setter](const QString &t) { (s.*setter)(t); });
        checksOnLeave->add(box, [this, leave] { return (app_.settings.*leave)(app_.boxes()); });
    }
    connect(cmdClearHistory, &QPushButton::clicked, this, [&r] { r.clearHistory(); });

    auto *security = new QGroupBox(QStringLiteral("Remote Access List"), this);
    QFont bold = security->font();
    bold.setBold(true);
    security->setFont(bold);
    auto *sec = new QVBoxLayout(security);
    optDeny = new QRadioButton(QStringLiteral("Deny"), security);
    optGrant = new QRadioButton(QStringLiteral("Grant"), security);
    sec->addWidget(optDeny);
    sec->addWidget(optGrant);
    sec->addWidget(new QLabel(QStringLiteral("Access to Everyone, Except;"), security));
    lstAccessList = new QListWidget(security);
    sec->addWidget(lstAccessList);
    sec->addWidget(new QLabel(QStringLiteral("Enter IP-Address :"), security));
    auto *octetRow = new QHBoxLayout;
    for (int i = 0; i < 4; ++i) {
        QLineEdit *box = octetBoxes[size_t(i)] = new QLineEdit(security);
        // Three characters hold "255" or a short number with its point, such as "10.", which
        // leaveOctet() cuts to "10". They also admit "999", so the range is left to that check.
        box->setMaxLength(3);
        box->setAlignment(Qt::AlignRight);
        octetRow->addWidget(box);
        if (i < 3)
            octetRow->addWidget(new QLabel(QStringLiteral("."), security));
        connect(box, &QLineEdit::textEdited, this, [&r, i](const QString &t) { r.octets[size_t(i)] = t; });
        // leaveOctet() may have emptied or shortened the stored text, so the box is written back
        // from it before the focus moves. It must answer false for box 3, since i + 1 would be 4,
        // past the end of octetBoxes.
        connect(box, &QLineEdit::editingFinished, this, [this, &r, i] {
            const bool next = r.leaveOctet(i);
            octetBoxes[size_t(i)]->setText(r.octets[size_t(i)]);
            if (next)
                octetBoxes[size_t(i + 1)]->setFocus();
        });
    }
    sec->addLayout(octetRow);
    cmdAdd = new QPushButton(QStringLiteral("&Add"), security);
    cmdRemove = new QPushButton(QStringLiteral("&Remove"), security);
    cmdClearAll = new QPushButton(QStringLiteral("&Clear All"), security);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdAdd);
    buttons->addWidget(cmdRemove);
    buttons->addWidget(cmdClearAll);
    sec->addLayout(buttons);
    layout->addWidget(security);
    layout->addStretch();

    // One connection covers both choices: radio buttons with the same parent exclude each other,
    // so picking Grant switches Deny off and the handler receives false.
    connect(optDeny, &QRadioButton::toggled, this, [&r](bool on) { r.setDefaultDeny(on); });
    connect(lstAccessList, &QListWidget::currentRowChanged, this, [&r](int row) { r.selectAccessEntry(row); });
    connect(cmdAdd, &QPushButton::clicked, this, [this, &r] {
        if (r.addAccessEntry())
            octetBoxes[0]->setFocus();
    });
    connect(cmdRemove, &QPushButton::clicked, this, [&r] { r.removeAccessEntry(); });
    connect(cmdClearAll, &QPushButton::clicked, this, [&r] { r.clearAccessList(); });

    watchModel(r.changed, this);
    watchModel(app_.settings.changed, this);
    watchModel(app_.config.accessListLoaded, this);
    // Has to come after the widgets are built, because it writes through pointers that are null
    // until then.
    refresh();
}

RemoteTab::~RemoteTab()
{
    // The override cursor belongs to the whole application, so a tab destroyed during a transfer
    // has to take its own one off, or the busy pointer would stay.
    if (busyPointer_)
        QApplication::restoreOverrideCursor();
}

void RemoteTab::refresh()
{
    RemoteSession &r = *app_.remoteSession;
    // Override cursors form a stack. Acting only on a change gives one push and one pop per wait;
    // otherwise two refreshes during one transfer would push twice, and a single restore would
    // leave the pointer busy.
    if (r.waiting() != busyPointer_) {
        busyPointer_ = r.waiting();
        if (busyPointer_)
            QApplication::setOverrideCursor(Qt::BusyCursor);
        else
            QApplication::restoreOverrideCursor();
    }
    const RemoteToolbar &b = r.bar;
    connectButton->setToolTip(b.connectTip);
    // Image 6 stands for the connected state; any other number, such as the default 5, shows the
    // plugs apart.
    const bool joined = b.connectImage == 6;
    connectButton->setText(joined ? QStringLiteral("disconnect") : QStringLiteral("connect"));
    connectButton->setIcon(toolbarIcon(joined ? QStringLiteral("connected") : QStringLiteral("connect")));
    endButton->setEnabled(b.end);
    stopButton->setEnabled(b.stop);
    startButton->setEnabled(b.start);
    dloadButton->setEnabled(b.dload);
    dsaveButton->setEnabled(b.dsave);
    dreloadButton->setEnabled(b.dreload);
    cmbRemote->setEnabled(b.hostEnabled);
    {
        // Unblocked, clear() would report an empty text and the constructor's handler would store
        // it as the session's host. The text is set after the items because filling an empty box
        // selects the first item and puts that into the edit line.
        const QSignalBlocker block(cmbRemote);
        const QString text = r.hostText;
        cmbRemote->clear();
        cmbRemote->addItems(app_.remoteHostList);
        cmbRemote->setEditText(text);
    }
    txtRemotePort->setText(app_.settings.remotePortText);
    txtHistory->setText(app_.settings.historyText);
    txtCOMtimeout->setText(app_.settings.comTimeoutText);

    const AccessListModel &a = app_.config.accessList;
    {
        // Unblocked, clear() would report row -1, and selectAccessEntry(-1) would drop the
        // selection before setCurrentRow() below reads it; setChecked() would call
        // setDefaultDeny() from a mere redraw. A selected entry of -1 leaves no row marked.
        const QSignalBlocker b1(optDeny), b2(optGrant), b3(lstAccessList);
        (a.deny ? optDeny : optGrant)->setChecked(true);
        lstAccessList->clear();
        lstAccessList->addItems(a.entries);
        lstAccessList->setCurrentRow(r.selectedAccessEntry());
    }
    for (int i = 0; i < 4; ++i)
        octetBoxes[size_t(i)]->setText(r.octets[size_t(i)]);
    cmdRemove->setEnabled(a.removeEnabled);
    cmdClearAll->setEnabled(a.clearAllEnabled);
}

} // namespace corv
