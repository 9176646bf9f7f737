/*
 * Lays out the about box: an icon above a frame with title, version, build, two links and the
 * close button. The texts are taken from the ManagerApp once, at construction, and the links call
 * back into it, so it must outlive the box.
 */
#include "manager/app/AboutBox.h"

#include <QGroupBox>
#include <QStyle>
#include <QVBoxLayout>

namespace corv {

namespace {

QLabel *linkLabel(const QString &caption, QWidget *parent)
{
    // The target "#" leads nowhere; it only makes the caption clickable. QLabel does not open
    // links by itself unless told to, so a click arrives as linkActivated. Escaping keeps
    // characters such as & or < in the caption from being read as markup.
    auto *l = new QLabel(QStringLiteral("<a href=\"#\">") + caption.toHtmlEscaped() + QStringLiteral("</a>"), parent);
    l->setTextFormat(Qt::RichText);
    l->setCursor(Qt::PointingHandCursor);
    l->setAlignment(Qt::AlignHCenter);
    return l;
}

} // namespace

AboutBox::AboutBox(ManagerApp &app, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Velmora \u00B7 Corvane"));
    // With CustomizeWindowHint only the listed parts are requested, so the title bar is asked for
    // without a close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto *top = new QVBoxLayout(this);

    auto *banner = new QLabel(this);
    banner->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(64, 64));
    banner->setAlignment(Qt::AlignHCenter);
    top->addWidget(banner);

    auto *frame = new QGroupBox(this);
    auto *f = new QVBoxLayout(frame);
    lblTitle = new QLabel(QStringLiteral("Corvane"), frame);
    QFont big = lblTitle->font();
    big.setPointSize(12);
    big.setBold(true);
    lblTitle->setFont(big);
    lblTitle->setAlignment(Qt::AlignHCenter);
    lblVersion = new QLabel(app.aboutVersion, frame);
    lblBuild = new QLabel(app.aboutBuild, frame);
    lblWebSite = linkLabel(app.webSite, frame);
    lblSupport = linkLabel(QStringLiteral("Contact Velmora support"), frame);
    for (QLabel *l : {lblVersion, lblBuild})
        l->setAlignment(Qt::AlignHCenter);
    for (QWidget *w : {static_cast<QWidget *>(lblTitle), static_cast<QWidget *>(lblVersion),
                       static_cast<QWidget *>(lblBuild), static_cast<QWidget *>(lblWebSite),
                       static_cast<QWidget *>(lblSupport)})
        f->addWidget(w);
    cmdOk = new QPushButton(QStringLiteral("&Close"), frame);
    // As the default button it also answers the Enter key.
    cmdOk->setDefault(true);
    f->addWidget(cmdOk, 0, Qt::AlignHCenter);
    top->addWidget(frame);

    connect(lblWebSite, &QLabel::linkActivated, this, [&app] { app.openWebSite(); });
    connect(lblSupport, &QLabel::linkActivated, this, [&app] { app.openSupportMail(); });
    // accept() ends the modal run and hides the dialog without deleting it, so the same object can
    // be shown again.
    connect(cmdOk, &QPushButton::clicked, this, &QDialog::accept);
    setFixedSize(twipsToPixels(4650), twipsToPixels(4350));
}

} // namespace corv
