/*
 * Checks one address and asks the desktop to open it. The run goes through three gates in order:
 * the address must have an accepted form, a desktop session must be there, and the desktop must
 * take the request. The last two go through a replaceable pair of functions shared by the whole
 * process.
 */
#include "LinkVisit.h"

#include "platform/ChildProcess.h"

#include <QDesktopServices>
#include <QGuiApplication>

namespace corvane::plugins::linkvisit {

Identity LinkVisitCommand::identity() const
{
    return corvane::plugin::network::networkIdentity(QStringLiteral("LinkVisit"));
}

bool isOpenableAddress(const QUrl &url)
{
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

namespace {

// A desktop exists when a display server is named and Qt talks to it; the
// offscreen platform of a service or a test opens nothing.
bool desktopSession()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return false;
    // The cast comes first: without a QGuiApplication, as in a console program, it gives null and
    // the platform name is not asked for.
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance())
           && QGuiApplication::platformName() != QLatin1String("offscreen")
           && QGuiApplication::platformName() != QLatin1String("minimal");
}

} // namespace

Desktop &desktop()
{
    // The browser that the desktop starts would print into our output.
    static Desktop d{desktopSession, [](const QUrl &url) {
                         return platform::withOutputSilenced([&] { return QDesktopServices::openUrl(url); });
                     }};
    return d;
}

void LinkVisitCommand::run(Work &w, const QStringList &)
{
    const QString address = w.param(1);
    const QString cannotOpen = QStringLiteral("ERROR_LINKVISIT: Cannot open URL [%1]").arg(address);
    w.info(QStringLiteral("Opening URL [%1].....").arg(address));
    try {
        // Strict mode makes a malformed address invalid instead of repairing it. Blanks at the
        // ends are dropped here, while the messages show the address as given.
        const QUrl url(address.trimmed(), QUrl::StrictMode);
        if (!isOpenableAddress(url)) {
            w.fail(cannotOpen);
            return;
        }
        if (!desktop().available()) {
            w.fail(QStringLiteral("ERROR_LINKVISIT: Cannot find default browser!"));
            return;
        }
        // True means only that the desktop took the request; the program it starts may still fail.
        if (!desktop().open(url))
            w.fail(cannotOpen);
    } catch (const std::exception &e) {
        w.fail(QStringLiteral("%1 [%2]").arg(cannotOpen, QString::fromUtf8(e.what())));
    }
}

FormSpec setupForm()
{
    FormSpec spec;
    spec.formName = QStringLiteral("frmCommandLinkVisit");
    spec.title = QStringLiteral("Edit Command: LinkVisit");
    spec.frame = QStringLiteral("Command: LinkVisit");
    spec.paramCount = 1;
    spec.fields = {
        FormField::text(QStringLiteral("txtURL"), QStringLiteral("Specify Uniform Resource Locator :"), 1, true,
                        QStringLiteral("picShowPopup2")),
    };
    return spec;
}

QStringList preload(QStringList data)
{
    while (data.size() < 2)
        data.append(QString());
    if (data[1].isEmpty())
        data[1] = QStringLiteral("http://");
    return data;
}

std::optional<QStringList> LinkVisitCommand::edit(const SetupContext &context, const QStringList &data)
{
    return runSetupForm(setupForm(), context, preload(data));
}

} // namespace corvane::plugins::linkvisit
