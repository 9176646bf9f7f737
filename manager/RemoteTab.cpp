/*
 * Builds the page for remote management: a toolbar for the daemon connection, three settings
 * fields and the access list with its four address boxes. User input goes straight to the
 * RemoteSession or to the global settings, and the widgets keep no state of their own that counts.
 * The way back is refresh, which copies toolbar states, texts, access entries and octets from the
 * models into the widgets. Because input handlers and refresh touch the same widgets, refresh must
 * not set off the handlers that write to the models.
 */
#include "manager/RemoteTab.h"

#include "manager/ManagerApp.h"
#include "manager/RemoteSession.h"
#include "manager/WatchModel.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolBar>
#include <QVBoxLayout>

namespace corv {

RemoteTab::RemoteTab(ManagerApp &app, QWidget *parent) : QWidget(parent), app_(app)
{
    // The handlers below capture this reference, which names the session object itself and not a
    // local variable. They stay valid after the constructor ends, provided the session outlives
    // the tab.
    RemoteSession &r = *app_.remoteSession;
    auto *layout = new QVBoxLayout(this);

    auto *bar = new QToolBar(this);
    cmbRemote = new QComboBox(bar);
    cmbRemote->setEditable(true);
    cmbRemote->setMinimumWidth(180);
    bar->addWidget(cmbRemote);
    auto button = [&](const QString &text, const QString &tip, auto action) {
        QAction *a = bar->addAction(text);
        a->setToolTip(tip);
        connect(a, &QAction::triggered, this, action);
        return a;
    };
    // Typing in the host box reaches the session only here, so hostText has to be stored before
    // connectPressed runs.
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
    // editingFinished comes on Enter or when the field loses focus, so a half-typed number is not
    // handed to the settings at each key.
    connect(txtRemotePort, &QLineEdit::editingFinished, this, [this, &s] { s.setRemotePort(txtRemotePort->text()); });
    connect(txtHistory, &QLineEdit::editingFinished, this, [this, &s] { s.setHistory(txtHistory->text()); });
    connect(txtCOMtimeout, &QLineEdit::editingFinished, this, [this, &s] { s.setComTimeout(txtCOMtimeout->text()); });
    connect(cmdClearHistory, &QPushButton::clicked, this, [&r] { r.clearHistory(); });

    auto *security = new QGroupBox(QStringLiteral("Remote Access List"), this);
    QFont bold = security->font();
    bold.setBold(true);
    // Widgets inside the group inherit this font, so the labels and buttons of the section turn
    // bold as well.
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
        // The limit counts characters, not the value: 255 fits, but so does 999.
        box->setMaxLength(3);
        box->setAlignment(Qt::AlignRight);
        octetRow->addWidget(box);
        if (i < 3)
            octetRow->addWidget(new QLabel(QStringLiteral("."), security));
        // textEdited comes only from the user's typing, so the setText calls in this class do not
        // write back into octets.
        connect(box, &QLineEdit::textEdited, this, [&r, i](const QString &t) { r.octets[size_t(i)] = t; });
        // The box is rewritten after leaveOctet because the session's octet is what counts,
        // whatever the user typed. A true result moves the focus to the next box, so leaveOctet
        // must return false for index 3: there is no box 4.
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

    // One connection serves both buttons. They share a parent and exclude each other, so choosing
    // Grant switches Deny off and arrives here as false.
    connect(optDeny, &QRadioButton::toggled, this, [&r](bool on) { r.setDefaultDeny(on); });
    connect(lstAccessList, &QListWidget::currentRowChanged, this, [&r](int row) { r.selectAccessEntry(row); });
    // After an accepted entry the focus returns to the first octet, ready for the next address;
    // otherwise it stays where it is.
    connect(cmdAdd, &QPushButton::clicked, this, [this, &r] {
        if (r.addAccessEntry())
            octetBoxes[0]->setFocus();
    });
    connect(cmdRemove, &QPushButton::clicked, this, [&r] { r.removeAccessEntry(); });
    connect(cmdClearAll, &QPushButton::clicked, this, [&r] { r.clearAccessList(); });

    watchModel(r.changed, this);
    watchModel(app_.settings.changed, this);
    refresh();
}

// Copies the whole state of the models into the widgets. It can run at any time, also while the
// user is typing, so each part below either uses setters that do not trigger the handlers or
// blocks the signals.
void RemoteTab::refresh()
{
    RemoteSession &r = *app_.remoteSession;
    const RemoteToolbar &b = r.bar;
    connectButton->setToolTip(b.connectTip);
    // Image number 6 gives the caption "disconnect" and any other number "connect". This button is
    // not enabled or disabled here, unlike the others on the bar.
    connectButton->setText(b.connectImage == 6 ? QStringLiteral("disconnect") : QStringLiteral("connect"));
    endButton->setEnabled(b.end);
    stopButton->setEnabled(b.stop);
    startButton->setEnabled(b.start);
    dloadButton->setEnabled(b.dload);
    dsaveButton->setEnabled(b.dsave);
    dreloadButton->setEnabled(b.dreload);
    cmbRemote->setEnabled(b.hostEnabled);
    {
        const QSignalBlocker block(cmbRemote);
        // The text is read before clear(), which empties the edit field too. With an empty
        // hostText, a name typed but not yet connected survives the rebuilding of the history
        // list; a hostText that is set replaces what the box shows.
        const QString text = r.hostText.isEmpty() ? cmbRemote->currentText() : r.hostText;
        cmbRemote->clear();
        cmbRemote->addItems(app_.remoteHostList);
        cmbRemote->setEditText(text);
    }
    // setText does not emit editingFinished, so these three lines do not call the settings'
    // setters again.
    txtRemotePort->setText(app_.settings.remotePortText);
    txtHistory->setText(app_.settings.historyText);
    txtCOMtimeout->setText(app_.settings.comTimeoutText);

    const AccessListModel &a = app_.config.accessList;
    {
        // Unblocked, setChecked could call setDefaultDeny, and clear() would report row -1 to
        // selectAccessEntry before the selected entry is read below.
        const QSignalBlocker b1(optDeny), b2(optGrant), b3(lstAccessList);
        (a.deny ? optDeny : optGrant)->setChecked(true);
        lstAccessList->clear();
        lstAccessList->addItems(a.entries);
        // The row can only be set once the entries are in, because an index into an empty list
        // selects nothing.
        lstAccessList->setCurrentRow(r.selectedAccessEntry());
    }
    for (int i = 0; i < 4; ++i)
        octetBoxes[size_t(i)]->setText(r.octets[size_t(i)]);
    cmdRemove->setEnabled(a.removeEnabled);
    cmdClearAll->setEnabled(a.clearAllEnabled);
}

} // namespace corv
