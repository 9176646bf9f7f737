#include "ClientInbox.h"

#include "MailFetch.h"
#include "MailParse.h"

#include "core/FileSystem.h"
#include "plugins/framework/DirectoryPath.h"
#include "plugins/framework/FileServices.h"

#include <QDateTime>
#include <QScopeGuard>
#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::plugins::clientinbox {

namespace {

constexpr int kMaxNameBytes = 200;

// Learnt once: a mail may bring thousands of attachments.
mode_t fileMode()
{
    static const mode_t mode = mode_t(fs::newFileMode());
    return mode;
}

// Begins the file `name` in dir in the run's batch and has `fill` write it
// (given the descriptor and the file's path); it gets its name when the
// batch is placed. A message file takes its name over whatever was there;
// an attachment never replaces a file, but takes the first free name of
// name, stem_2.ext, stem_3.ext, ...
template <typename Fill>
void stageFile(fs::StagedFiles &batch, const QString &dir, const QString &name, bool replace, Fill fill)
{
    const QString target = dir + QLatin1Char('/') + name;
    QString error;
    const int fd = batch.begin(target, replace ? fs::StagedFiles::Placing::Replace : fs::StagedFiles::Placing::Number,
                               &error);
    if (fd < 0)
        throw RunError(error);
    fill(fd, target);
    ::fchmod(fd, fileMode());
    if (batch.full())
        placeSaved(batch);
}

// A write of the mail's text or an attachment into target failed unless ok.
void wrote(bool ok, const QString &target)
{
    if (!ok)
        throw RunError(QStringLiteral("Cannot write file [%1]: %2").arg(target, fs::errorText(errno)));
}

QString utf8(const std::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

QString dateText(const std::optional<std::int64_t> &date)
{
    if (!date)
        return {};
    return QDateTime::fromSecsSinceEpoch(*date).toString(QStringLiteral("yyyy/MM/dd HH:mm"));
}

// The message file: date, sender, subject, a rule and the text, each line
// ended by CR LF.
void writeMessageFile(int fd, const QString &target, const mail::ParsedMail &m)
{
    QByteArray head;
    head += "Date        : " + dateText(m.date).toUtf8() + "\r\n";
    head += "From        : " + oneLine(utf8(m.from)).toUtf8() + "\r\n";
    head += "Subject     : " + oneLine(utf8(m.subject)).toUtf8() + "\r\n";
    head += QByteArray(47, '-') + "\r\n";
    writeAll(fd, head.constData(), head.size(), target);
    wrote(m.writeBody(fd), target);
    writeAll(fd, "\r\n", 2, target);
}

} // namespace

void placeSaved(fs::StagedFiles &batch)
{
    QString error;
    if (!batch.place(&error))
        throw RunError(error);
    for (const fs::StagedFiles::Result &r : batch.results())
        if (r.outcome == fs::StagedFiles::Outcome::ReadOnly)
            throw RunError(QStringLiteral("File [%1] is read-only").arg(r.target));
    batch.clearResults();
}

Identity ClientInboxCommand::identity() const
{
    return corvane::plugin::network::networkIdentity(QStringLiteral("ClientInbox"));
}

QString oneLine(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0))
            c = QLatin1Char(' ');
    return out;
}

QString plainFileName(const QString &name)
{
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    QString out;
    for (const QChar c : name.mid(cut + 1))
        if (c.unicode() >= 0x20 && !(c.unicode() >= 0x7f && c.unicode() < 0xa0))
            out += c;
    out = out.trimmed();
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String(".."))
        return QStringLiteral("attachment");
    if (out.toUtf8().size() <= kMaxNameBytes)
        return out;
    // Too long for a file name: the stem is cut, a short extension kept.
    const qsizetype dot = out.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot > 0 && out.size() - dot <= 16 ? out.mid(dot) : QString();
    QString stem = out.left(out.size() - ext.size());
    while ((stem + ext).toUtf8().size() > kMaxNameBytes)
        stem.chop(stem.size() > 1 && stem.at(stem.size() - 1).isLowSurrogate() ? 2 : 1);
    // The cut may fall just after a blank, which the name then would end in.
    while (stem.size() > 1 && stem.back().isSpace())
        stem.chop(1);
    return stem + ext;
}

mail::ParsedMail readMessage(int fd)
{
    std::string refusal;
    std::optional<mail::ParsedMail> read = mail::parseMail(fd, &refusal);
    if (!read)
        throw mail::MailRefused(QString::fromStdString(refusal));
    return std::move(*read);
}

bool saveMessage(Work &w, const QString &n, const mail::ParsedMail &m, const QString &target, fs::StagedFiles &batch)
{
    w.info(QStringLiteral("Receiving mail-message ....."));
    w.info(QStringLiteral("   From : ") + oneLine(utf8(m.from)));
    w.info(QStringLiteral("   Subject : ") + oneLine(utf8(m.subject)));
    w.info(QStringLiteral("   Attachments : %1").arg(m.attachments.size()));

    const QString dir = w.isOn(3) ? target + QStringLiteral("/Message") + n : target;
    QString error;
    QStringList made;
    const bool dirMade = makeDirectoryLevels(dir, [&](const QString &level) { made << level; }, &error);
    batch.addCreatedFolders(made);
    if (!dirMade) {
        w.fail(QStringLiteral("ERROR_CLIENTINBOX: Could not create directory: [%1] [%2]").arg(dir, error));
        w.fail(QStringLiteral("ERROR_CLIENTINBOX: Error reading mail/attachments []"));
        return false;
    }
    if (w.isOn(7)) {
        stageFile(batch, dir, n + QLatin1Char('_') + w.param(5), true,
                  [&](int fd, const QString &path) { writeMessageFile(fd, path, m); });
    }
    if (w.isOn(4)) {
        for (std::size_t i = 0; i < m.attachments.size(); ++i) {
            stageFile(batch, dir, plainFileName(utf8(m.attachments[i].name)), false,
                      [&](int fd, const QString &path) { wrote(m.writeAttachment(i, fd), path); });
        }
    }
    return true;
}

void ClientInboxCommand::run(Work &w, const QStringList &)
{
    auto readError = [&](const QString &description) {
        w.fail(QStringLiteral("ERROR_CLIENTINBOX: Error reading mail/attachments [%1]").arg(description));
    };
    try {
        w.info(QStringLiteral("Checking for (new) messages ....."));
        QString why;
        const std::optional<mail::IncomingAccount> account = mail::incomingAccount(&why);
        if (!account) {
            readError(why);
            return;
        }
        mail::Mailbox box(w, *account);
        const bool unreadOnly = w.isOn(2);
        const QList<QByteArray> ids = box.list(unreadOnly);
        if (ids.isEmpty()) {
            w.info(QStringLiteral("No new messages"));
            return;
        }
        // Messages are numbered in 16 bits.
        constexpr qsizetype kMaxMessages = 32767;
        if (ids.size() > kMaxMessages)
            throw RunError(QStringLiteral("the server lists %1 messages, more than the %2 one run takes")
                               .arg(ids.size())
                               .arg(kMaxMessages));
        w.info(QStringLiteral("There are %1 (new) messages").arg(ids.size()));
        if (w.isOff(4) && w.isOff(7)) {
            w.info(QStringLiteral("Nothing to do!"));
            return;
        }
        // An empty directory would put the files into the daemon's working
        // directory, or "/" for the message folders.
        const QString target = withoutTrailingSlash(w.param(1));
        if (target.isEmpty())
            throw RunError(QStringLiteral("no directory to save the messages to"));
        // The files of the run get their names together at its end, with one
        // sync for all. A message fetched but not saved is unread again for
        // the next run; messages saved before a failure keep their files.
        fs::StagedFiles batch;
        // Each message lies in this file while it is read and saved.
        const int scratch = scratchFile();
        const auto closeScratch = qScopeGuard([scratch] { ::close(scratch); });
        qsizetype placedUpTo = 0; // messages before it are saved, on the disk
        // The messages saved whole: those that may be deleted.
        QList<QByteArray> savedIds;
        auto markUnread = [&](qsizetype from, qsizetype to) {
            for (qsizetype k = from; unreadOnly && k < to; ++k)
                box.markUnseen(ids[k]);
        };
        // Places the files of the messages before upTo; should that fail,
        // those messages are unread again.
        auto placeUpTo = [&](qsizetype upTo) {
            try {
                placeSaved(batch);
            } catch (...) {
                markUnread(placedUpTo, upTo);
                placedUpTo = upTo;
                throw;
            }
            placedUpTo = upTo;
        };
        for (qsizetype i = 0; i < ids.size(); ++i) {
            const QString n = QString::number(i + 1);
            bool saved = false;
            try {
                if (::ftruncate(scratch, 0) != 0 || ::lseek(scratch, 0, SEEK_SET) != 0)
                    throw RunError(QStringLiteral("Cannot reuse a temporary file: %1").arg(fs::errorText(errno)));
                box.fetch(ids[i], scratch);
                saved = saveMessage(w, n, readMessage(scratch), target, batch);
            } catch (const mail::MailRefused &e) {
                // A mail the bounds refuse stays on the server, unread, and
                // keeps no other from being saved and deleted.
                readError(QStringLiteral("message %1: %2, left on the server").arg(n, QString::fromUtf8(e.what())));
                markUnread(i, i + 1);
                continue;
            } catch (...) {
                const std::exception_ptr failure = std::current_exception();
                try {
                    placeUpTo(i);
                } catch (...) {
                }
                markUnread(i, i + 1);
                std::rethrow_exception(failure);
            }
            if (!saved) {
                try {
                    placeUpTo(i);
                } catch (const std::exception &e) {
                    readError(QString::fromUtf8(e.what()));
                }
                markUnread(i, i + 1);
                return;
            }
            savedIds << ids[i];
            if (batch.pending() == 0) // placed as the batch filled
                placedUpTo = i + 1;
        }
        placeUpTo(ids.size());
        if (w.isOn(6)) {
            // Deleting is safe only once every message was saved, and on
            // disk; a refused one stays.
            if (!w.isOn(7) && !w.isOn(4)) {
                w.warning(QStringLiteral("WARNING_CLIENTINBOX: Nothing was saved, so no mail message is deleted"));
            } else if (!savedIds.isEmpty()) {
                w.info(QStringLiteral("Deleting all mail messages ....."));
                box.remove(savedIds);
            }
        }
        box.close();
    } catch (const std::exception &e) {
        readError(QString::fromUtf8(e.what()));
    }
}

FormSpec setupForm()
{
    FormSpec spec = commandForm(QStringLiteral("ClientInbox"), 7);
    spec.fields = {
        FormField::text(QStringLiteral("txtAttDir"), QStringLiteral("Save Message-data to Directory :"), 1, true,
                        QStringLiteral("Picture1"), QStringLiteral("cmdBrowseDestination"), QStringLiteral("FOLDER")),
        FormField::check(QStringLiteral("chkUnreadOnly"), QStringLiteral("Fetch Unread Mail Only"), 2),
        FormField::check(QStringLiteral("chkCreateSubdir"), QStringLiteral("Create Subdirectories For Each Mail"), 3),
        FormField::check(QStringLiteral("chkSaveAttachment"), QStringLiteral("Save Attachments"), 4),
        FormField::text(QStringLiteral("txtBodyFilename"), QStringLiteral("Message-body Filename :"), 5, true,
                        QStringLiteral("Picture2")),
        FormField::check(QStringLiteral("chkDeleteMail"), QStringLiteral("AutoDelete Mail Message"), 6),
        FormField::check(QStringLiteral("chkSaveMessage"), QStringLiteral("Save Message to File"), 7),
    };
    spec.fields[0].browseTooltip = QStringLiteral("browse to select directory");
    spec.fields[0].browseTitle = QStringLiteral("Select Save Directory");
    return spec;
}

QStringList preload(QStringList data)
{
    while (data.size() < 8)
        data << QString();
    if (data[5].isEmpty())
        data[5] = QStringLiteral("Message.txt");
    if (data[7].isEmpty())
        data[7] = QStringLiteral("1");
    return data;
}

std::optional<QStringList> ClientInboxCommand::edit(const SetupContext &context, const QStringList &data)
{
    // This dialog's picker offers the bare constant names, not their values.
    SetupContext bare = context;
    bare.localConstantCaptions.clear();
    bare.globalConstantCaptions.clear();
    return runSetupForm(setupForm(), bare, preload(data));
}

} // namespace corvane::plugins::clientinbox
