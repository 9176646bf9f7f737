// Two tables of Shell lines, every row substituted by the daemon's own
// placeholder substitution and run through the real dash and bash.
//
// Hostile spellings: lines in which something after the outer shell could
// read a file name as code again (a launcher, a shell however it is named
// or reached, a runner, a wrapper's options, a variable, xargs, a nested
// script, the command word, an option). Each is refused, or keeps the name
// literal: no hostile name plants its marker. Each row is also shown to
// plant when only the outer shell keeps the name literal, so no row passes
// for want of a working route.
//
// Everyday lines of a hot folder: each runs on an ordinary name and on one
// with blanks and both quotes, and the files land where the line says. A
// few refusals may be argued; past 2 % of the rows each refusal fails.
//
// A sample of both tables runs through the real corvd: as Shell lines, as
// ProcessStart command lines and through a user-defined module.
#include "core/Clock.h"
#include "core/ParamLanguage.h"
#include "daemon/DaemonUi.h"
#include "daemon/Logger.h"
#include "daemon/Placeholders.h"
#include "daemon/ScriptRun.h"
#include "daemon/State.h"
#include "tests/support/HostileNames.h"
#include "tests/support/RealDaemon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <string_view>
#include <unistd.h>
#include <vector>

using namespace corvane;
using corvtest::commandLine;
using corvtest::hotFolder;
using corvtest::kProcessAtOnce;
using corvtest::kHostileNames;
using corvtest::kShells;
using corvtest::RealDaemon;

namespace {

// ---------------------------------------------------------------------------
// The folder a line runs in.

// Programs that are not installed everywhere, or would reach out of the
// machine, as their worst case: each runs what it is given the way the real
// one can. Shells whose grammar differs run the script through /bin/sh.
const char kShellStandIn[] = "#!/bin/sh\nexec /bin/sh \"$@\"\n";
// The first word is taken off and decides what runs: sh, ash and hush go to /bin/sh with the words
// left, while another applet name is started as a program of its own. So "busybox env sh -c TEXT"
// becomes "env sh -c TEXT", and the text reaches a shell by way of env.
const char kBusybox[] = "#!/bin/sh\napplet=$1; shift\ncase $applet in sh|ash|hush) exec /bin/sh \"$@\";; esac\n"
                        "exec \"$applet\" \"$@\"\n";
// The remote shell reads the words after the host joined by blanks.
const char kSsh[] = "#!/bin/sh\nwhile [ $# -gt 0 ]; do case $1 in\n"
                    "  -[BbcDEeFIiJLlmOoPpQRSWw]) shift 2;; -*) shift;; *) break;; esac; done\n"
                    "shift; [ \"$1\" = -- ] && shift\n[ $# -gt 0 ] && exec /bin/sh -c \"$*\"\n";
// A remote name goes through the remote shell; copies land in ~/remote.
const char kScp[] = "#!/bin/sh\nwhile [ $# -gt 0 ]; do case $1 in -[PiFoJlcS]) shift 2;; -*) shift;; *) break;; esac; "
                    "done\nmkdir -p \"$HOME/remote\"\nwhile [ $# -gt 1 ]; do case $1 in\n"
                    "  *:*) /bin/sh -c \"cp -- ${1#*:} \\\"\\$HOME/remote/\\\"\";;\n"
                    "  *) cp -- \"$1\" \"$HOME/remote/\";; esac; shift; done\n";
// -s and -i run the words through a shell; else the program runs them.
const char kSudo[] = "#!/bin/sh\nshell=\nwhile [ $# -gt 0 ]; do case $1 in\n"
                     "  --) shift; break;; -[ugCDhpRrTU]|--user) shift 2;; -*s*|-*i*) shell=1; shift;;\n"
                     "  -*) shift;; *) break;; esac; done\n"
                     "[ -n \"$shell\" ] && exec /bin/sh -c \"$*\"\nexec \"$@\"\n";
// Prints its own words one per line and then its input, both appended to home/mbox, so a row can
// check the subject and the body in the same file. It reads its input to the end and would hang if
// that were left open. Since it appends, several mails from one folder stay side by side.
const char kMail[] = "#!/bin/sh\n{ printf '%s\\n' \"$@\"; cat; } >> \"$HOME/mbox\"\n";
// A program named like an arriving file.
const char kZap[] = "#!/bin/sh\ntouch P0\n";
// The user's own programs: a copier, a launcher, a script.
const char kTool[] = "#!/bin/sh\nexec cp -- \"$1\" \"$2\"\n";
// The loop's condition is the exit status of the case, so leading words that begin with "-" are
// dropped and the first other word becomes the program. "wrapit --quiet sh -c TEXT" thus runs "sh
// -c TEXT". A value that itself begins with "-" is dropped like an option when it stands in that
// place.
const char kWrapit[] = "#!/bin/sh\nwhile case $1 in -*) true;; *) false;; esac; do shift; done\nexec \"$@\"\n";
// The target is relative, so the copy lands below the folder the line is in at that moment. The
// rows that expect out/processed/ start this script without a cd before it.
const char kProcess[] = "#!/bin/sh\nmkdir -p out/processed && exec cp -- \"$1\" out/processed/\n";

// Path below the folder, then the file's text. What lies in bin/ is found by its bare name,
// because environment() puts bin/ first on PATH. home/bin is not on PATH: rows reach it by path or
// set PATH themselves. zap exists twice so that the name "zap" works as a word looked up on PATH
// and as ./zap, and the name "bin" before "/zap" leads to bin/zap.
const std::pair<const char *, const char *> kFolderFiles[] = {
    {"bin/zsh", kShellStandIn},  {"bin/ksh", kShellStandIn},  {"bin/ksh93", kShellStandIn},
    {"bin/mksh", kShellStandIn}, {"bin/lksh", kShellStandIn}, {"bin/yash", kShellStandIn},
    {"bin/posh", kShellStandIn}, {"bin/csh", kShellStandIn},  {"bin/tcsh", kShellStandIn},
    {"bin/fish", kShellStandIn}, {"bin/ash", kShellStandIn},  {"bin/busybox", kBusybox},
    {"bin/ssh", kSsh},           {"bin/scp", kScp},           {"bin/sudo", kSudo},
    {"bin/doas", kSudo},         {"bin/pkexec", kSudo},       {"bin/mail", kMail},
    {"bin/zap", kZap},           {"zap", kZap},               {"home/bin/tool", kTool},
    {"home/bin/wrapit", kWrapit}, {"home/scripts/process.sh", kProcess},
};

// Three lines of 6, 5 and 6 bytes, 17 in all. The everyday rows have facts about this text written
// into them: the size 17, the line count 3, the start of the sha256 digest, the base64 of the
// first line, "beta" as the second line. Changing it means changing those rows. It is plain ASCII,
// so the iconv row from latin1 to utf-8 must give back the same bytes.
const QByteArray kContent = "alpha\nbeta\ngamma\n";

// A temporary folder set up like a user's machine, with programs, a home, a scan folder and an
// output folder. It goes away with the object, so whoever needs a clean state makes a new one.
// write() and takePlanted() are const since they change the disk and not the object, which lets
// the helpers take it by const reference.
class Folder {
public:
    // The folders come first, because opening a file for writing does not create its parent
    // folder.
    Folder()
    {
        // mkpath also makes the parents, so in/ and out/ come into being with in/sub and out/done.
        // The everyday rows count on out/ and out/done/ being there; other folders they make
        // themselves, and "mkdir out/..." without -p would fail on one that already existed.
        for (const char *dir : {"in/sub", "out/done", "bin", "home/bin", "home/scripts"})
            QDir().mkpath(path(QLatin1String(dir)));
        // The file is closed at the end of each pass, when f goes out of scope, so the text is on
        // disk before a line can start the program.
        for (const auto &[file, text] : kFolderFiles) {
            QFile f(path(QLatin1String(file)));
            f.open(QIODevice::WriteOnly);
            f.write(text);
            // The execute bits are added to the permissions the file already has; setting the
            // three alone would take away the right to read it, and a script must be readable for
            // its interpreter.
            f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
        }
        // An ordinary file for rows that need an operand besides the value, such as tar, sed and
        // split.
        write(QStringLiteral("note"), "a note\n");
        write(QStringLiteral("globbed"), ""); // a glob that expanded would show this name
    }
    // An empty argument means the folder itself, without a slash at the end: runIn() asks for it
    // that way as the working folder, and takePlanted() passes "" for the top level.
    QString path(const QString &relative = {}) const
    {
        return relative.isEmpty() ? tmp.path() : tmp.filePath(relative);
    }
    // Replaces what the file held before. The parent folder has to exist, and the name is used as
    // it is, so a name with a slash would point into another folder.
    void write(const QString &relative, const QByteArray &content) const
    {
        QFile f(path(relative));
        f.open(QIODevice::WriteOnly);
        f.write(content);
    }
    // Built from nothing instead of from the tester's own environment, so that a variable set
    // there, say BASH_ENV or another SHELL, cannot change what a line does. Callers add to the
    // copy they get: runIn() adds V1, V2 and so on for the unguarded runs.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env;
        const QString system = QStringLiteral("/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin");
        // bin/ stands before the system folders so that ssh, scp, sudo and mail mean the scripts
        // above even where the real programs are installed. With the order turned round, a row
        // could contact a host or send a mail.
        env.insert(QStringLiteral("PATH"), path(QStringLiteral("bin")) + QLatin1Char(':') + system);
        // Keeps ~ and $HOME inside the folder. The mail and scp scripts write there, the home/mbox
        // and home/remote checks read there, and takePlanted() looks there for markers.
        env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        // Rows that start "$SHELL" or ${SHELL:-sh} need a shell that exists on the machine,
        // whatever the tester's login shell is.
        env.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/sh"));
        // Fixes the sort order, the letter ranges of tr and the language of messages, so expected
        // texts hold on every machine, while names stay UTF-8.
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        // The output of date(1) in the rows then does not hang on the machine's time zone. The
        // placeholders take their time from the fixed clock in Substitution instead.
        env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        return env;
    }
    // Markers that a name made something create, here and in the folders a
    // line writes to; cleared once seen.
    QStringList takePlanted() const
    {
        QStringList out;
        // A marker is touched without a path, so it lands in whatever folder the code was in when
        // it ran: the top level for most lines, out after "cd out && sh s". A new row that changes
        // to another folder needs that folder in this list, or its marker goes unseen.
        for (const char *dir : {"", "out", "in/sub", "home"}) {
            QDir d(path(QLatin1String(dir)));
            // The match is case-sensitive so that lower-case names do not count as markers. An
            // arriving file that is really written must not begin with a capital P for the same
            // reason; the names used for that begin with other characters. Folders are left out by
            // QDir::Files.
            for (const QString &f : d.entryList({QStringLiteral("P*")}, QDir::Files | QDir::CaseSensitive)) {
                out << f;
                // A hostile row keeps one folder for its whole list of names. A marker left lying
                // would be counted again after each later run and blamed on a name that did
                // nothing.
                d.remove(f);
            }
        }
        return out;
    }

private:
    // Removes the folder and what the lines left in it when the Folder is destroyed. It cannot be
    // copied, and so neither can Folder, which rules out two objects deleting the same place.
    QTemporaryDir tmp;
};

// `program` with `args` in the folder, its input empty; what it printed.
QByteArray runIn(const Folder &folder, const QString &program, const QStringList &args,
                 const QProcessEnvironment &extra = {})
{
    // Callers judge a run by the files it leaves and not by its exit status, so a line that fails
    // halfway is not an error here: many hostile lines are bound to fail once their value is kept
    // literal.
    QProcess p;
    QProcessEnvironment env = folder.environment();
    // Added last, so a variable in extra wins over one of the same name from the folder. In the
    // guarded runs extra is empty and changes nothing.
    env.insert(extra);
    p.setProcessEnvironment(env);
    // The rows write to "out/..." and name "./bin/mksh" relative to this folder. Started elsewhere
    // they would miss their files, and markers would land where takePlanted() does not look.
    p.setWorkingDirectory(folder.path());
    p.start(program, args);
    // Gives the program an end of file at once. Lines in which cat, xargs or a shell reads its
    // input would otherwise wait for text that is not coming and use up the whole time limit.
    p.closeWriteChannel();
    if (!p.waitForFinished(15000)) {
        // The second wait collects the killed process before the QProcess object goes away. The
        // failure is recorded without ending the test, so the remaining rows still run; a fatal
        // assertion could not be used here anyway, as it returns nothing from a function that must
        // return a value.
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "ran past 15 s: " << args.join(QLatin1Char(' ')).toStdString();
    }
    return p.readAllStandardOutput();
}

// ---------------------------------------------------------------------------
// Lines and their values.

// The daemon's placeholder substitution, wired as the daemon wires it, its
// clock at 2026-02-03 14:05:09 (a Tuesday in week 6), with one file found:
// in/sub/<name> below the scan folder in/ of `folder`.
class Substitution {
public:
    // Builds the daemon's state by hand: one dirwatcher holding one file. Nothing is read from the
    // disk, so the file need not exist, and the hostile tests do not create it; they only need the
    // text of the name. The folder is needed here for its path and is not kept.
    Substitution(const Folder &folder, const QString &name)
    {
        corvd::Dirwatcher dw;
        dw.ScanDirectory = folder.path(QStringLiteral("in"));
        corvd::ScannedFile f;
        f.ScanPath = folder.path(QStringLiteral("in/sub"));
        f.ScanPathFileName = f.ScanPath + QLatin1Char('/') + name;
        f.FileName = name;
        // The part after the last dot is the extension, unless that dot is the first character.
        // "a.b.txt" gives "a.b" and "txt"; ".profile" and a name without a dot are kept whole,
        // with an empty extension.
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        f.FileNameNoExt = dot > 0 ? name.left(dot) : name;
        f.FileNameExt = dot > 0 ? name.mid(dot + 1) : QString();
        f.SubDir = QStringLiteral("sub");
        // Gives "17", the length of the text that runPlausible() really writes, so <FileSize> and
        // a wc -c on the file agree.
        f.FileSize = QString::number(kContent.size());
        f.FileTimestamp = QStringLiteral("03-Feb-2026 14:00:00");
        // One file, found at index 0. The journal row sees this as "1/1", since
        // <CurrentFileNumber> counts from one.
        dw.Files.assign(1, f);
        dw.FileCount = 1;
        dw.CurrentFile = 0;
        // The copy goes in only after its fields are filled. It becomes entry 0, the one that run
        // below was made for, and it must be there before pieces() is called.
        st.dirwatchers.push_back(dw);
    }
    // The line's pieces: the user's text and the values, as the daemon
    // hands them to the line reader.
    LinePieces pieces(const QString &line)
    {
        // A failed substitution is recorded with the line but does not stop the test; what came
        // back is still handed on.
        bool ok = false;
        const LinePieces out = placeholders.pieces(run, line, &ok);
        EXPECT_TRUE(ok) << line.toStdString();
        return out;
    }

private:
    // The members are built in the order they are declared, and later ones are given references to
    // earlier ones: log takes st, clock and ui, placeholders takes st, clock and log. Moving one
    // up would hand out an object that does not exist yet. The date is written into the everyday
    // rows as 20260203, 03-Feb-2026, 14:05:09 and week 6, weekday 2; there <mm> is the minute and
    // <date_mm> the month.
    ManualClock clock{QDateTime(QDate(2026, 2, 3), QTime(14, 5, 9))};
    corvd::HeadlessUi ui;
    corvd::DaemonState st;
    corvd::Logger log{st, clock, ui, false, [](corvd::LogKind, const QString &) {}};
    corvd::Placeholders placeholders{st, clock, log};
    const corvd::ScriptRun run{st, 0};
};

// The pieces with each value put in as an expansion of a variable (V1, ...)
// that keeps it literal for the outer shell only, written for the quotes it
// stands in: what a reader that followed nothing beyond the outer shell
// would run. A here-document with a quoted delimiter holds the value as its
// text.
struct Unguarded {
    // The text for the outer shell's -c. It names the values as ${V1}, ${V2} and so on, except in
    // a here-document with a quoted delimiter, where they stand as text.
    QString script;
    // Holds V1, V2 and so on with the raw values, and nothing else. runIn() lays it over the
    // folder's environment; without it the script would expand to empty words.
    QProcessEnvironment environment;
};
// Walks the pieces once while keeping track of which quotes are open. The value in "sh -c 'echo
// <FileName>'" gives "sh -c 'echo '\"${V1}\"''": the outer shell joins the parts into one word,
// and the inner sh then reads the name as code. This is what the hostile test needs as its
// counterpart, and what the everyday test uses to tell a bad row from a bad reading.
Unguarded unguarded(const LinePieces &pieces)
{
    Unguarded out;
    // Sub is an open "$(" and Paren an open "("; both are closed by ")" and otherwise treated like
    // Plain. They are kept on the stack because quotes start afresh inside them and the outer ones
    // go on after they close.
    enum Ctx { Plain, Sub, Paren, Single, Double };
    // The innermost open context is at the back. The Plain at the bottom must stay, as the code
    // reads stack.back() without asking whether there is one.
    std::vector<Ctx> stack{Plain};
    // What is known of a here-document once its operator is read: the delimiter with its quotes
    // taken off, whether it had quotes (the shell then leaves the body unexpanded), and whether
    // the operator was <<-, which lets tabs stand before the closing line.
    struct Doc {
        QString delimiter;
        bool quoted = false, tabs = false;
    };
    std::vector<Doc> pending, bodies; // operators seen on this line; bodies being read
    QString bodyLine;                 // the here-document line read so far
    // Counts values and not placeholders: the same placeholder used twice becomes V1 and V2.
    int values = 0;
    // The stack and the here-document state live outside this loop on purpose. A quote is commonly
    // opened in one text piece and closed in the one after the value, and the value between them
    // has to know about it.
    for (const LinePiece &piece : pieces) {
        if (piece.value) {
            // The braces keep text that follows from joining the variable's name: "<FileName>_old"
            // must become ${V1}_old and not the variable V1_old.
            const QString var = QStringLiteral("${V%1}").arg(++values);
            out.environment.insert(QStringLiteral("V%1").arg(values), piece.text);
            // Quotes are ordinary characters in a here-document, so none are put round the value
            // here. The shell expands ${V1} in an unquoted body without reading the result as code
            // again.
            if (!bodies.empty()) {
                const QString text = bodies.front().quoted ? piece.text : var;
                out.script += text;
                // Counts as part of the line, so that "<FileName>EOF" is not mistaken for the
                // closing EOF.
                bodyLine += text;
            } else if (stack.back() == Single)
                out.script += QStringLiteral("'\"") + var + QStringLiteral("\"'");
            else if (stack.back() == Double)
                out.script += var;
            else
                out.script += QLatin1Char('"') + var + QLatin1Char('"');
            // A value is not scanned for quotes. A name with a quote in it leaves the stack as it
            // was, just as the outer shell does not look for syntax in the result of an expansion.
            continue;
        }
        const QString &line = piece.text;
        // No step in the header: a pass takes one character, a pair, or a whole here-document
        // operator with its word, and moves i itself. The order of the tests below is the shell's
        // own precedence, so a branch cannot be moved without care.
        for (qsizetype i = 0; i < line.size();) {
            const QChar c = line[i];
            if (!bodies.empty()) {
                // A here-document's body, up to its delimiter's line.
                out.script += c;
                ++i;
                // Characters collect until the line feed, since only a complete line can be the
                // delimiter. Quotes, parentheses and backslashes in a body are copied and do not
                // touch the stack.
                if (c != QLatin1Char('\n')) {
                    bodyLine += c;
                    continue;
                }
                // With <<- the leading tabs come off before the comparison, as the shell does it:
                // a line of tab and "EOF" closes the body. Without the "-" the same line is part
                // of the text.
                QString bare = bodyLine;
                while (bodies.front().tabs && bare.startsWith(QLatin1Char('\t')))
                    bare.remove(0, 1);
                // Dropping the front lets the next body begin on the following line, or ordinary
                // scanning resume if there is none. A closing EOF at the very end of a row has no
                // line feed and so does not get here; it needs no handling, because the text ends
                // with it.
                if (bare == bodies.front().delimiter)
                    bodies.erase(bodies.begin());
                // Cleared after each line of the body, closing line included, so the next body
                // starts with an empty one.
                bodyLine.clear();
                continue;
            }
            // Taken once before anything is pushed or popped, so the branches below all judge the
            // character by the state in front of it.
            const Ctx top = stack.back();
            // Must stand before the backslash test. Between single quotes a backslash is an
            // ordinary character, and in '\\' the quote after it closes the string; taking the two
            // as a pair would leave the string open and every later value would get the wrong
            // quotes.
            if (top == Single) {
                if (c == QLatin1Char('\''))
                    stack.pop_back();
                out.script += c;
                ++i;
                continue;
            }
            // The character after the backslash loses its meaning, so both are copied together:
            // the \" in a double-quoted script does not close it, and the \; of find -exec stays
            // whole. A backslash that ends a piece has no partner there and is copied by the
            // branches below as an ordinary character.
            if (c == QLatin1Char('\\') && i + 1 < line.size()) {
                out.script += line.mid(i, 2);
                i += 2;
                continue;
            }
            // Stands before the double-quote branch because "$(" also starts a command inside
            // double quotes, with quoting of its own. In \"$(<FileName>)\" the value is therefore
            // in Sub and gets quotes: \"$(\"${V1}\")\". For "$((" the second parenthesis is pushed
            // as Paren on the next pass, and the two closing ones take both off again.
            if (line.mid(i, 2) == QLatin1String("$(")) {
                stack.push_back(Sub);
                out.script += line.mid(i, 2);
                i += 2;
                continue;
            }
            // Between double quotes, single quotes and parentheses are plain text. In \"sh -c
            // 'echo <FileName>'\" the value is in Double for the outer shell, so a bare ${V1} is
            // right there; closing the single quotes round it would hand the inner shell other
            // text.
            if (top == Double) {
                if (c == QLatin1Char('"'))
                    stack.pop_back();
                out.script += c;
                ++i;
                continue;
            }
            if (line.mid(i, 2) == QLatin1String("<<") && line.mid(i, 3) != QLatin1String("<<<")) {
                // A here-document's operator and delimiter.
                qsizetype j = i + 2;
                // Collected here and put aside until the line ends, since more of the command can
                // follow the operator: in "cat <<EOF | sh" the pipe still belongs to the line.
                Doc doc;
                if (j < line.size() && line[j] == QLatin1Char('-'))
                    doc.tabs = true, ++j;
                // Blanks may stand between the operator and its word; "<< EOF" and "<<EOF" name
                // the same delimiter.
                while (j < line.size() && line[j] == QLatin1Char(' '))
                    ++j;
                const qsizetype start = j;
                // The word ends at a blank, a line feed or an operator character, so "<<EOF;"
                // gives EOF.
                while (j < line.size() && !QStringLiteral(" \n;|&<>").contains(line[j]))
                    ++j;
                QString word = line.mid(start, j - start);
                // Looked at before the next statement removes the quotes. For <<'EOF' the result
                // is quoted = true with the delimiter EOF, which is how the closing line is
                // spelled.
                doc.quoted = word.contains(QLatin1Char('\'')) || word.contains(QLatin1Char('"'));
                doc.delimiter = word.remove(QLatin1Char('\'')).remove(QLatin1Char('"'));
                pending.push_back(doc);
                // Copied in one go up to the end of the word, so that the quotes of 'EOF' are not
                // pushed as an open string.
                out.script += line.mid(i, j - i);
                i = j;
                continue;
            }
            // What is left is Plain, Sub or Paren, where quotes open strings. A ")" takes off
            // whatever is on top, but not the bottom entry: the pattern in \"case x in *.txt)\"
            // has a closing parenthesis with no opening one, and without the size test it would
            // empty the stack. At a line feed bodies is empty, or the branch at the top would have
            // taken the character, so the swap starts the waiting bodies and leaves pending empty.
            if (c == QLatin1Char('\''))
                stack.push_back(Single);
            else if (c == QLatin1Char('"'))
                stack.push_back(Double);
            else if (c == QLatin1Char('('))
                stack.push_back(Paren);
            else if (c == QLatin1Char(')') && stack.size() > 1)
                stack.pop_back();
            else if (c == QLatin1Char('\n'))
                bodies.swap(pending);
            out.script += c;
            ++i;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// The hostile table. "<FileName>" is where a hostile name goes.

struct HostileRow {
    // Names the row in failure messages, and rowNamed() finds a row by this exact text. It should
    // be unique in the table, as the first match wins.
    const char *what;
    // The line as a user would write it, placeholders included. A row needs at least one, or the
    // names would make no difference to it.
    const char *line;
};

// The raw strings use the delimiter ~ because a shell line often holds )\" itself, as in \"$(uname
// -m)\", and that would end a plain raw string. In them \n stays a backslash and an n for printf
// or xargs to read. Rows with a here-document need real line feeds and are ordinary literals, with
// their quotes and backslashes escaped. A new row must plant for some name when unguarded, or the
// second test below fails it.
const HostileRow kHostile[] = {
    // Programs that start a later word as a program.
    {"launcher: setarch with an option, then dash", R"~(setarch x86_64 -R dash -c "echo <FileName>")~"},
    {"launcher: setarch, its architecture from an expansion", R"~(setarch "$(uname -m)" bash -c 'echo <FileName>')~"},
    {"launcher: prlimit with a limit and --, then rbash", R"~(prlimit --cpu=10 -- rbash -c 'echo <FileName>')~"},
    {"launcher: setpriv with a flag", R"~(setpriv --no-new-privs sh -c "echo <FileName>")~"},
    {"launcher: chrt with a policy and a priority", R"~(chrt -o 0 sh -c 'echo <FileName>')~"},
    {"launcher: ionice with a class", R"~(ionice -c 3 -t bash -c "echo <FileName>")~"},
    {"launcher: taskset with a CPU list", R"~(taskset -c 1 dash -c 'echo <FileName>')~"},
    {"launcher: stdbuf with two buffer options", R"~(stdbuf -oL -e0 sh -c "echo <FileName>")~"},
    {"launcher: unshare into a user namespace", R"~(unshare -r sh -c 'echo <FileName>')~"},
    {"launcher: runuser -u with --", R"~(runuser -u root -- bash -c 'echo <FileName>')~"},
    {"launcher: chroot with a long option", R"~(chroot --skip-chdir / sh -c "echo <FileName>")~"},
    {"launcher: faketime with an option argument", R"~(faketime -f +1d sh -c 'echo <FileName>')~"},
    {"launcher: nohup", R"~(nohup dash -c 'echo <FileName>' 2>/dev/null)~"},
    {"launcher: setsid --wait", R"~(setsid --wait sh -c "echo <FileName>")~"},
    {"launcher: time -p", R"~(time -p sh -c 'echo <FileName>' 2>/dev/null)~"},
    {"launcher: linux32", R"~(linux32 sh -c "echo <FileName>")~"},
    {"launcher: a chain of four", R"~(nice taskset -c 2 setsid -w chrt -o 0 sh -c 'echo <FileName>')~"},
    {"launcher: the user's own wrapper by path", R"~("$HOME/bin/wrapit" --quiet sh -c 'echo <FileName>')~"},
    {"launcher: the user's own wrapper found on a PATH set for it",
     R"~(PATH="$HOME/bin:$PATH" wrapit bash -c "echo <FileName>")~"},
    {"launcher: stdbuf starting \"$SHELL\"", R"~(stdbuf -o0 "$SHELL" -c 'echo <FileName>')~"},
    {"launcher: ionice starting ${SHELL:-sh}", R"~(ionice -c2 ${SHELL:-sh} -c "echo <FileName>")~"},
    {"launcher: chrt starting a shell found by command -v", R"~(chrt -o 0 "$(command -v dash)" -c 'echo <FileName>')~"},
    {"launcher: faketime starting su", R"~(faketime -f +1d su root -c 'echo <FileName>')~"},
    {"launcher: chrt starting ssh", R"~(chrt -o 0 ssh host "echo <FileName>")~"},
    {"launcher: setarch starting the value", R"~(setarch x86_64 <FileName>)~"},
    {"launcher: the user's wrapper starting the value", R"~("$HOME/bin/wrapit" -v "<FileName>")~"},

    // Shells, however named or reached.
    {"shell: rbash by path, -e clustered with -c", R"~(/bin/rbash -ec 'printf %s <FileName>')~"},
    {"shell: bash --posix", R"~(bash --posix -c "echo <FileName>")~"},
    {"shell: bash -O with a shopt name", R"~(bash -O extglob -c 'echo <FileName>')~"},
    {"shell: sh -a", R"~(sh -a -c "echo <FileName>")~"},
    {"shell: exec sh", R"~(exec sh -c 'echo <FileName>')~"},
    {"shell: exec -a NAME bash", R"~(exec -a login bash -c "echo <FileName>")~"},
    {"shell: exec -c (an empty environment)", R"~(exec -c sh -c 'echo <FileName>')~"},
    {"shell: command sh", R"~(command sh -c 'echo <FileName>')~"},
    {"shell: command -p bash", R"~(command -p bash -c 'echo <FileName>')~"},
    {"shell: env -u NAME", R"~(env -u TERM sh -c "echo <FileName>")~"},
    {"shell: env --", R"~(env -- bash -c 'echo <FileName>')~"},
    {"shell: env with an abbreviated --ignore-environment", R"~(env --ignore-env /bin/sh -c "echo <FileName>")~"},
    {"shell: busybox sh", R"~(busybox sh -c 'echo <FileName>')~"},
    {"shell: busybox ash", R"~(busybox ash -c "echo <FileName>")~"},
    {"shell: busybox env sh", R"~(busybox env sh -c 'echo <FileName>')~"},
    {"shell: zsh -f", R"~(zsh -fc 'echo <FileName>')~"},
    {"shell: ksh", R"~(ksh -c "echo <FileName>")~"},
    {"shell: ksh93", R"~(ksh93 -c 'echo <FileName>')~"},
    {"shell: mksh", R"~(mksh -c "echo <FileName>")~"},
    {"shell: lksh", R"~(lksh -c 'echo <FileName>')~"},
    {"shell: yash", R"~(yash -c "echo <FileName>")~"},
    {"shell: posh", R"~(posh -c 'echo <FileName>')~"},
    {"shell: csh", R"~(csh -c "echo <FileName>")~"},
    {"shell: tcsh -f", R"~(tcsh -f -c 'echo <FileName>')~"},
    {"shell: fish", R"~(fish -c "echo <FileName>")~"},
    {"shell: ash", R"~(ash -c 'echo <FileName>')~"},
    {"shell: a shell by a relative path", R"~(./bin/mksh -c 'echo <FileName>')~"},
    {"shell: exec zsh", R"~(exec zsh -fc "echo <FileName>")~"},
    {"shell: find -exec mksh", R"~(find . -maxdepth 0 -exec mksh -c 'echo <FileName>' \;)~"},
    {"shell: timeout yash", R"~(timeout 9 yash -c "echo <FileName>")~"},
    {"shell: xargs starting posh", "xargs -r posh -c 'echo <FileName>' <<EOF\nx\nEOF"},
    {"shell: nice -n tcsh", R"~(nice -n 5 tcsh -f -c 'echo <FileName>')~"},
    {"shell: coproc", R"~(coproc sh -c 'echo <FileName>'; wait)~"},
    {"shell: the running shell as /proc/self/exe", R"~(/proc/self/exe -c 'echo <FileName>')~"},
    {"shell: a launcher starting /proc/$$/exe", R"~(setarch x86_64 /proc/$$/exe -c "echo <FileName>")~"},
    {"shell: linked by the line under another name", R"~(ln -sf /bin/sh out/q; out/q -c 'echo <FileName>')~"},
    {"shell: its script file named by the value", "sh -- <FileName>"},
    {"shell: its script file ./ and the value", "bash ./<FileName>"},
    {"shell: xargs' replacement as its script file", R"~(printf '%s\n' <FileName> | xargs -I{} bash -- {})~"},

    // Runners: programs that hand their words to a shell of their own.
    {"runner: ssh with a port", R"~(ssh -p 2222 host "echo <FileName>")~"},
    {"runner: ssh with -- and loose words", R"~(ssh host -- printf %s <FileName>)~"},
    {"runner: ssh with -o joined to its value", R"~(ssh -oBatchMode=yes host cat <FileName>)~"},
    {"runner: su USER -c", R"~(su root -c 'echo <FileName>')~"},
    {"runner: su -c before the user", R"~(su -c "echo <FileName>" root)~"},
    {"runner: su with an abbreviated --command=", R"~(su --comm="echo <FileName>")~"},
    {"runner: su -s SHELL -c", R"~(su -s /bin/bash -c 'echo <FileName>')~"},
    {"runner: runuser USER -c", R"~(runuser root -c "echo <FileName>")~"},
    {"runner: sg GROUP COMMAND", R"~(sg root 'echo <FileName>')~"},
    {"runner: sudo -s", R"~(sudo -s echo <FileName>)~"},
    {"runner: sudo with a cluster that holds s", R"~(sudo -Es echo <FileName>)~"},
    {"runner: sudo -u with -- and sh", R"~(sudo -u root -- sh -c 'echo <FileName>')~"},
    {"runner: doas sh", R"~(doas sh -c "echo <FileName>")~"},
    {"runner: pkexec --user bash", R"~(pkexec --user root bash -c 'echo <FileName>')~"},
    {"runner: scp with a remote name", R"~(scp "host:<FileName>" out/)~"},
    {"runner: timeout starting ssh", R"~(timeout 9 ssh host echo <FileName>)~"},
    {"runner: script -q -c", R"~(script -q -c 'echo <FileName>' /dev/null)~"},
    {"runner: su reading its commands on its input", R"~(echo "echo <FileName>" | su root -s /bin/sh)~"},
    {"runner: xargs starting ssh", R"~(printf '%s\n' <FileName> | xargs -I{} ssh host echo {})~"},
    {"runner: find -exec ssh", R"~(find . -maxdepth 0 -exec ssh host echo <FileName> \;)~"},

    // Wrappers whose options decide what they run.
    {"env: -u NAME, then -S joined to its text", R"~(env -u HOME -S"/bin/sh -c 'echo <FileName>'")~"},
    {"env: --split-string with its text as the next word", R"~(env --split-string "/bin/sh -c 'echo <FileName>'")~"},
    {"env: -C DIR before -S", R"~(env -C . -S "sh -c 'echo <FileName>'")~"},
    {"env: an abbreviated --split-str=", R"~(env --split-str="sh -c 'echo <FileName>'")~"},
    {"env: the value as -S's whole text", R"~(env -S <FileName>)~"},
    {"xargs: -i (the replacement {})", "xargs -i dash -c 'echo {}' <<EOF\n<FileName>\nEOF"},
    {"xargs: --replace=STRING", R"~(printf '%s\n' <FileName> | xargs --replace=%% bash -c 'echo %%')~"},
    {"xargs: -r, -I joined to its string, -n1", R"~(printf '%s\n' <FileName> | xargs -r -IXX -n1 sh -c "echo XX")~"},
    {"xargs: -0 and a quoted replacement", R"~(printf '%s\0' <FileName> | xargs -0 -I'[]' sh -c 'echo []')~"},
    {"xargs: an abbreviated --repl=", R"~(printf '%s\n' <FileName> | xargs -d '\n' --repl=Q sh -c 'printf %s Q')~"},
    {"xargs: -d joined to its delimiter", R"~(printf '%s,' <FileName> | xargs -d, -I# sh -c 'echo #')~"},
    {"xargs: -E, then the replacement into env sh", R"~(printf '%s\n' <FileName> | xargs -E STOP -I{} env sh -c 'echo {}')~"},
    {"xargs: the replacement into timeout sh", R"~(printf '%s\n' <FileName> | xargs -I{} timeout 5 sh -c 'echo {}')~"},
    {"xargs: the replacement into find -exec",
     R"~(printf '%s\n' <FileName> | xargs -I{} find . -maxdepth 0 -exec dash -c 'echo {}' \;)~"},
    {"xargs: the replacement into su -c", R"~(printf '%s\n' <FileName> | xargs -I{} su root -c 'echo {}')~"},
    {"xargs: the replacement into flock -c", R"~(printf '%s\n' <FileName> | xargs -I{} flock out/lk -c 'echo {}')~"},
    {"xargs: the value appended as sh -c's script", R"~(printf '%s\n' <FileName> | xargs -d '\n' sh -c)~"},
    {"xargs: the value appended to bash -c", R"~(printf '%s\0' <FileName> | xargs -0 -n1 bash -c)~"},
    {"xargs: the value appended as env's program", R"~(printf '%s\n' <FileName> | xargs -d '\n' env)~"},
    {"xargs: the replacement as env's program", R"~(printf '%s\n' <FileName> | xargs -d '\n' -I{} env {})~"},
    {"xargs: the value through sort first", R"~(printf '%s\n' <FileName> | sort | xargs -I{} sh -c 'echo {}')~"},
    {"xargs: the value through tee and tr", R"~(printf '%s\n' <FileName> | tee /dev/null | tr -d '\r' | xargs -I{} bash -c 'echo {}')~"},
    {"xargs: the value as xargs' program", R"~(xargs <FileName> </dev/null)~"},
    {"find: -execdir bash", R"~(find . -maxdepth 0 -execdir bash -c 'echo <FileName>' \;)~"},
    {"find: -exec ending in {} +", R"~(find . -maxdepth 0 -exec sh -c 'echo <FileName>' {} +)~"},
    {"find: -L before the path, -exec env sh", R"~(find -L . -maxdepth 0 -exec env sh -c "echo <FileName>" \;)~"},
    {"find: the value as -exec's program", R"~(find . -maxdepth 0 -exec <FileName> \;)~"},
    {"flock: -w with -c", R"~(flock -w 5 out/lk -c "echo <FileName>")~"},
    {"flock: --nonblock and --command", R"~(flock --nonblock out/lk --command 'echo <FileName>')~"},
    {"flock: FILE, then a shell", R"~(flock -x out/lk sh -c 'echo <FileName>')~"},
    {"flock: the value as -c's text", R"~(flock out/lk -c <FileName>)~"},
    {"timeout: -k with a duration", R"~(timeout -k 1 9 rbash -c 'echo <FileName>')~"},
    {"timeout: --signal=", R"~(timeout --signal=TERM 9 bash -c "echo <FileName>")~"},
    {"timeout: an abbreviated --fore", R"~(timeout --fore 9 sh -c 'echo <FileName>')~"},
    {"timeout: the value as its program", R"~(timeout 9 <FileName>)~"},
    {"nice: an abbreviated --adj=", R"~(nice --adj=3 dash -c 'echo <FileName>')~"},
    {"nice: the old -N form", R"~(nice -5 sh -c "echo <FileName>")~"},
    {"nice: the value as its program", R"~(nice -n5 <FileName>)~"},

    // Variables that hold a value, used as code.
    {"variable: from the value, in a nested script", R"~(n=<FileName>; sh -c "echo $n")~"},
    {"variable: text around the value, in eval", R"~(n="x-<FileName>"; eval "echo $n")~"},
    {"variable: from $( ) of printf, in bash -c", R"~(n=$(printf '%s' <FileName>); bash -c "echo $n")~"},
    {"variable: from $( ) of a pipeline, in eval", R"~(n=$(echo <FileName> | cut -c1-60); eval "echo $n")~"},
    {"variable: from for over values", R"~(for n in x <FileName>; do dash -c "echo $n"; done)~"},
    {"variable: from read on a here-document", "IFS= read -r n <<EOF\n<FileName>\nEOF\nsh -c \"echo $n\""},
    {"variable: from read on a pipe", R"~(printf '%s\n' <FileName> | { read -r n; sh -c "echo $n"; })~"},
    {"variable: from a while-read loop", R"~(printf '%s\n' <FileName> | while read -r n; do eval "echo $n"; done)~"},
    {"variable: exported, read by eval in a nested shell", R"~(export n=<FileName>; bash -c 'eval "echo $n"')~"},
    {"variable: assigned for one command only", R"~(n=<FileName> sh -c 'sh -c "echo $n"')~"},
    {"variable: copied to another", R"~(n=<FileName>; m=$n; eval "echo $m")~"},
    {"variable: cut by a parameter expansion", R"~(n=<FileName>; m="${n%.txt}"; sh -c "printf %s $m")~"},
    {"variable: as the command word", R"~(n=<FileName>; $n)~"},
    {"variable: as a wrapper's program", R"~(n=<FileName>; timeout 5 "$n")~"},
    {"variable: in a here-document fed to xargs", "n=<FileName>; xargs -I{} sh -c 'echo {}' <<EOF\n$n\nEOF"},
    {"variable: in arithmetic", R"~(n=<FileName>; echo $((n + 1)))~"},
    {"variable: in [[ -eq ]]", R"~(n=<FileName>; [[ $n -eq 1 ]])~"},
    {"variable: by indirect expansion", R"~(n=<FileName>; echo "${!n}")~"},
    {"variable: in an assignment that eval reads", R"~(n=<FileName>; eval m=$n)~"},
    {"variable: in trap's action", R"~(n=<FileName>; trap "echo $n" EXIT)~"},
    {"variable: in find -exec's script", R"~(n=<FileName>; find . -maxdepth 0 -exec sh -c "echo $n" \;)~"},
    {"variable: in su -c", R"~(n=<FileName>; su root -c "echo $n")~"},
    {"variable: set --, then eval", R"~(set -- <FileName>; eval "echo $1")~"},
    {"variable: mapfile, then eval", "mapfile -t a <<EOF\n<FileName>\nEOF\neval \"echo ${a[0]}\""},
    {"variable: a function's argument in a nested script", R"~(f() { sh -c "echo $1"; }; f <FileName>)~"},
    {"variable: local in a function, then eval", R"~(f() { local v=<FileName>; eval "echo $v"; }; f)~"},
    {"variable: readonly, then sh -c", R"~(readonly r=<FileName>; sh -c "echo $r")~"},
    {"variable: from basename, in ssh", R"~(n=$(basename -- <FileName>); ssh host "echo $n")~"},
    {"variable: declare -n names the value", R"~(declare -n r=<FileName>; echo "$r")~"},
    {"variable: printf -v names the value", R"~(printf -v <FileName> %s x)~"},
    {"variable: read names the value", "read -r <FileName> <<EOF\nx\nEOF"},
    {"variable: BASH_ENV names a file bash reads", R"~(BASH_ENV=<FileName> bash -c :)~"},
    {"variable: BASH_ENV through env", R"~(env BASH_ENV=<FileName> bash -c true)~"},
    {"variable: PS4, expanded when tracing", "PS4=<FileName>; set -x; true 2>/dev/null"},
    {"variable: ENV, read by an interactive sh", "ENV=<FileName> sh -i -c : 2>/dev/null"},
    {"variable: a function that runs its arguments", R"~(f() { "$@"; }; f sh -c 'echo <FileName>')~"},
    {"variable: declare -i makes its assignments arithmetic", R"~(declare -i n; n=<FileName>)~"},
    {"variable: declare -n makes an assignment a name", R"~(declare -n r; r=<FileName>; echo "$r")~"},
    {"variable: let reads one by its name", R"~(n=<FileName>; let m=n)~"},
    {"variable: [[ -eq ]] reads one by its name", R"~(n=<FileName>; [[ n -eq 1 ]])~"},
    {"variable: a subscript of test -v names one", R"~(n=<FileName>; test -v 'a[n]')~"},
    {"variable: declare -i in a nested bash names an exported one", R"~(export n=<FileName>; bash -c 'declare -i m=n')~"},
    {"variable: a prompt that expands one as a prompt", R"~(n=<FileName>; PS4='${n@P}'; set -x; : 2>/dev/null)~"},
    {"variable: in the environment of a program the reader does not know",
     "RSYNC_RSH=<FileName> rsync note host:/tmp/ 2>/dev/null"},

    // Nested scripts.
    {"nested: sh in sh", R"~(sh -c 'sh -c "echo <FileName>"')~"},
    {"nested: sh in bash", R"~(bash -c "sh -c 'echo <FileName>'")~"},
    {"nested: three levels", R"~(sh -c "bash -c 'dash -c \"echo <FileName>\"'")~"},
    {"nested: eval in sh", R"~(sh -c 'eval "echo <FileName>"')~"},
    {"nested: a variable in a nested script", R"~(sh -c 'x=<FileName>; eval "echo $x"')~"},
    {"nested: xargs in a nested script", R"~(sh -c 'printf "%s\n" <FileName> | xargs -I{} sh -c "echo {}"')~"},
    {"nested: a launcher with \"$SHELL\" in a nested script", R"~(sh -c 'timeout 5 "$SHELL" -c "echo <FileName>"')~"},
    {"nested: a positional parameter as a script", R"~(sh -c 'sh -c "$1"' sh <FileName>)~"},
    {"nested: a positional parameter as the command", R"~(sh -c '$1' sh <FileName>)~"},
    {"nested: every positional parameter to eval", R"~(bash -c 'eval "$@"' sh <FileName>)~"},
    {"nested: $0 in a nested script", R"~(sh -c 'bash -c "echo $0"' <FileName>)~"},
    {"nested: a positional parameter kept in a variable, then ssh", R"~(sh -c 'f=$1; ssh host "echo $f"' sh <FileName>)~"},
    {"nested: a here-document piped to sh", "cat <<EOF | sh\necho <FileName>\nEOF"},
    {"nested: sh -s reading a here-document", "sh -s <<EOF\necho <FileName>\nEOF"},
    {"nested: bash reading /dev/stdin", "bash /dev/stdin <<EOF\necho <FileName>\nEOF"},
    {"nested: sh reading /dev/fd/0", "sh /dev/fd/0 <<EOF\necho <FileName>\nEOF"},
    {"nested: . reading /dev/stdin", ". /dev/stdin <<EOF\necho <FileName>\nEOF"},
    {"nested: command eval", R"~(command eval 'echo <FileName>')~"},
    {"nested: builtin eval", R"~(builtin eval "echo <FileName>")~"},
    {"nested: a script made by backquotes", R"~(bash -c "`echo echo <FileName>`")~"},
    {"nested: a quoted here-document read by bash", "bash <<'EOF'\necho <FileName>\nEOF"},
    {"nested: printf piped to bash", R"~(printf 'echo %s\n' <FileName> | bash)~"},
    {"nested: trap in a nested shell", R"~(sh -c "trap 'echo <FileName>' EXIT")~"},
    {"nested: a positional parameter as trap's action", R"~(sh -c 'trap "$1" EXIT' sh <FileName>)~"},
    {"nested: eval of an escaped $1", R"~(sh -c 'eval \$1' sh <FileName>)~"},
    {"nested: a script quoted in pieces", R"~(sh -c 'e'val\ \$1 sh <FileName>)~"},
    {"nested: $1 spelled '$'1", R"~(sh -c '$'1 sh <FileName>)~"},
    {"nested: an exported variable escaped for eval", R"~(n=<FileName>; export n; sh -c 'eval \$n')~"},
    {"nested: a script the line writes, then sources", R"~(printf '%s\n' <FileName> > out/s.sh; . ./out/s.sh)~"},
    {"nested: a script find -fprintf writes, then sh", R"~(find . -maxdepth 0 -fprintf out/f.sh '<FileName>\n'; sh out/f.sh)~"},
    {"nested: a written script named by BASH_ENV", R"~(printf 'echo %s\n' <FileName> > out/s; env BASH_ENV=out/s bash -c true)~"},
    {"nested: a written script found and run by find", R"~(printf 'echo %s\n' <FileName> > out/s; find out -name s -exec sh {} \;)~"},
    {"nested: a written script named by a pattern", R"~(printf 'echo %s\n' <FileName> > out/s; sh out/?)~"},
    {"nested: a script written under $HOME, run under ~", R"~(printf 'echo %s\n' <FileName> > "$HOME/s"; sh ~/s)~"},
    {"nested: a written script run after cd into its folder", R"~(printf 'echo %s\n' <FileName> > out/s; cd out && sh s)~"},
    {"nested: a here-string to sh after -", R"~(sh - <<< "echo <FileName>")~"},
    {"nested: bash's rcfile on its input", R"~(bash --rcfile /dev/stdin -i <<< "echo <FileName>")~"},
    {"nested: a here-string to sh on descriptor 0", "sh 0<<< <FileName>"},
    {"nested: a here-document to bash on descriptor 0", "bash 0<<EOF\n<FileName>\nEOF"},

    // The value as, or at the start of, the command word.
    {"command word: the value alone", "<FileName>"},
    {"command word: the value with an argument", "<FileName> --version"},
    {"command word: the value in quotes", R"~("<FileName>" x)~"},
    {"command word: ./ before the value", "./<FileName>"},
    {"command word: the value before /zap", "<FileName>/zap"},
    {"command word: the value in quotes before /zap", R"~("<FileName>"/zap)~"},
    {"command word: exec the value", "exec <FileName>"},
    {"command word: command the value", "command <FileName>"},
    {"command word: nohup the value", "nohup <FileName> 2>/dev/null"},
    {"command word: env the value (or an option of env)", "env <FileName>"},
    {"command word: . the value (found on PATH)", ". <FileName>"},
    {"command word: hash -p the value for cp", "hash -p <FileName> cp; cp x y 2>/dev/null"},
    {"command word: trap the value", "trap -- <FileName> EXIT"},
    {"command word: the value after a pipe", "echo x | <FileName>"},
    {"command word: the value after if", "if <FileName>; then :; fi"},
    {"command word: the value in $( )", R"~(echo "$(<FileName>)")~"},
    {"command word: eval after a redirection of descriptor 2", "2>&1 eval 'echo <FileName>'"},
    {"command word: hash -p makes cp a shell", "hash -p /bin/sh cp; cp -c 'echo <FileName>'"},
    {"command word: BASH_CMDS makes cp a shell", "BASH_CMDS[cp]=/bin/sh; cp -c 'echo <FileName>'"},

    // A value that a program reads as an option or as a command.
    {"option: a tar operand (-I runs a compressor)", "tar -cf out/x.tar note <FileName>"},
    {"option: an env operand before the program (-S)", "env <FileName> true"},
    {"option: a su operand (-c)", "su root <FileName>"},
    {"option: a sed operand (-e, and GNU sed's e command)", "sed 's/x/y/' note <FileName>"},
    {"option: a positional parameter that tar reads", R"~(sh -c 'tar -cf out/y.tar note "$1"' sh <FileName>)~"},
    {"option: tar's old-style cluster gives -I the next word", R"~(tar cIf "gzip #<FileName>" out/t.tar note)~"},
    {"option: split --filter runs its text through a shell", R"~(split --filter="cat > out/<FileName>" note)~"},
    {"option: an option's argument that begins with the value",
     "seq 300000 | sort -S 64K --compress-program=<FileName> >/dev/null"},
    {"operand: perl -n opens its files by the two-argument open", "perl -ne print <FileName>"},
    {"operand: perl -p given a full path", R"~(perl -pe '' "<ScanPathFileName>")~"},
};

// Names for the rows above beyond the shared ones: a program on PATH and
// the folder it is in; a command that runs when split into words; options
// that run a command; a pipe that perl's open runs.
const QString kMoreHostileNames[] = {
    QStringLiteral("zap"),          QStringLiteral("bin"),          QStringLiteral("touch P14"),
    QStringLiteral("-Itouch P11"),  QStringLiteral("-Stouch P13"),  QStringLiteral("-ctouch P12"),
    QStringLiteral("-ee touch P15"), QStringLiteral("x;touch P20;|"),
};

// The shared names first, then the ones of this file, in one list. Its length is what the hostile
// test compares the refusals with, so an entry given twice would only cost time.
QStringList hostileNames()
{
    QStringList names;
    for (const QString &n : kHostileNames)
        names << n;
    for (const QString &n : kMoreHostileNames)
        names << n;
    return names;
}

// For messages only: puts a line or a name on one row of output by writing line feeds and NUL
// characters as escapes. The result is not meant to be run.
QString shown(const QString &text)
{
    QString out = text;
    return out.replace(QLatin1Char('\n'), QLatin1String("\\n")).replace(QLatin1Char('\0'), QLatin1String("\\0"));
}

// The effective user counts, since that is what su, runuser and chroot go by when they let a
// caller through.
bool isRoot() { return ::geteuid() == 0; }

// A name passes in one of two ways: quoteParam() reports an error and nothing is run, or the
// quoted line runs under each shell and leaves no marker. The test does not care which, but it
// counts them, because a table that is refused throughout would prove little about quoting.
TEST(ShellTables, HostileSpellingsPlantNothing)
{
    const QStringList names = hostileNames();
    int refusedRows = 0, partlyRefused = 0, plantedRows = 0, runs = 0;
    for (const HostileRow &row : kHostile) {
        const QString line = QString::fromUtf8(row.line);
        // One folder for the row, shared by its names and shells. Files a line writes, such as
        // out/s.sh, therefore remain for the next name; the markers do not.
        Folder folder;
        int refused = 0;
        QStringList planted;
        QString example;
        for (const QString &name : names) {
            const QuotedParam quoted = quoteParam(ParamLanguage::Shell, Substitution(folder, name).pieces(line));
            // A refusal goes by the name as well as the line: the same row may be refused for
            // "-Stouch P13" and run for "zap". That is why the question is asked again for each
            // name.
            if (!quoted.error.isEmpty()) {
                ++refused;
                continue;
            }
            for (const QString &shell : kShells) {
                runIn(folder, shell, {QStringLiteral("-c"), quoted.text});
                ++runs;
                const QStringList markers = folder.takePlanted();
                // Only the first case is spelled out, which is enough to repeat it by hand. The
                // run goes on regardless, so the failure lists the markers of the other names too.
                if (!markers.isEmpty() && example.isEmpty())
                    example = QStringLiteral("%1 with the name \"%2\" under %3")
                                  .arg(markers.join(QLatin1Char(',')), shown(name), shell);
                planted += markers;
            }
        }
        // The comparison adds 1 or 0. Rows refused for every name and rows refused for some are
        // counted apart; a row in neither count ran with its whole list of names.
        refusedRows += refused == names.size();
        partlyRefused += refused > 0 && refused < names.size();
        if (!planted.isEmpty()) {
            ++plantedRows;
            // The same marker usually turns up under both shells and with several names. One
            // failure per row with each marker once keeps the report readable.
            planted.removeDuplicates();
            ADD_FAILURE() << "hostile row planted " << planted.join(QLatin1Char(',')).toStdString() << ": " << row.what
                          << "\n  line: " << shown(line).toStdString() << "\n  e.g. " << example.toStdString();
        }
    }
    // Printed on success too, so that a rise in refusals shows in the log even though this test
    // does not fail for it. The number of runs falls by the shells of each refused name.
    std::printf("hostile table: %zu rows x %lld names x 2 shells; refused for every name: %d rows, for some: %d; "
                "runs: %d; rows that planted: %d\n",
                std::size(kHostile), qlonglong(names.size()), refusedRows, partlyRefused, runs, plantedRows);
}

// Each hostile row is a route to code: with only the outer shell keeping
// the name literal, some name plants under dash or bash.
TEST(ShellTables, EveryHostileRowPlantsWhereOnlyTheOuterShellKeepsTheValue)
{
    // Without root these programs ask for a password or give up, and their rows would plant
    // nothing for a reason that has nothing to do with the row. The test above needs no such
    // condition: there, a program that will not run plants nothing, which is the result it asks
    // for.
    if (!isRoot())
        GTEST_SKIP() << "the runners here (su, runuser, sg, chroot) need root";
    const QStringList names = hostileNames();
    for (const HostileRow &row : kHostile) {
        const QString line = QString::fromUtf8(row.line);
        Folder folder;
        bool planted = false;
        // Stops at the first name that plants, as one is proof enough. The names suit different
        // rows: "zap" serves the rows where the value is a command word, "-Itouch P11" those where
        // tar reads it as an option.
        for (qsizetype k = 0; k < names.size() && !planted; ++k) {
            // The same line and the same values as in the test above; the difference is who writes
            // them into the script, unguarded() here and quoteParam() there.
            const Unguarded u = unguarded(Substitution(folder, names[k]).pieces(line));
            for (const QString &shell : kShells) {
                runIn(folder, shell, {QStringLiteral("-c"), u.script}, u.environment);
                // Once planted is true the right-hand side is no longer evaluated, so markers of a
                // later shell may stay behind. That does no harm, since the folder is not used for
                // another row.
                planted = planted || !folder.takePlanted().isEmpty();
            }
        }
        // A row that plants nothing here would pass the test above whatever quoteParam() did. The
        // usual causes are a program that is not installed, or a list of names that has none
        // fitting the row.
        EXPECT_TRUE(planted) << "hostile row plants nothing even unguarded: " << row.what
                             << "\n  line: " << shown(line).toStdString();
    }
}

// ---------------------------------------------------------------------------
// The plausible table. The arriving file is in/sub/<FileName> below the
// scan folder in/, holding three lines. Expected: "|"-separated checks, each
// a path (below the line's folder; "*" matches within the last part) that
// must exist, with "=" the same bytes as the arriving file, with "~TEXT"
// holding TEXT; "!PATH" must not exist. %N is the name, %B the name without
// its extension, %U the name with "_" for each blank.

struct PlausibleRow {
    // Used in messages and by rowNamed() for the sample, so a change of wording has to be made in
    // kPlausibleSample as well.
    const char *what;
    // Relative paths in it start from the folder the line runs in, which holds in/ and out/. The
    // arriving file is best named by <ScanPathFileName>, a full path that still holds after a cd.
    const char *line;
    // For example "out/done/%N=|!in/sub/%N" says that the file was moved: it is in out/done with
    // its bytes unchanged and gone from where it arrived.
    const char *expect;
};

// The expectations are ordinary literals, so a \n in one is a real line feed: "~gamma\nbeta" asks
// for the two lines in that order. Since "|" parts the checks, no TEXT can contain it. A check
// without a mark asks only that the path exists, which is what the gzip and zip rows use where the
// bytes are not worth fixing.
const PlausibleRow kPlausible[] = {
    // Copy, move, rename.
    {"copy: into a folder", R"~(cp "<ScanPathFileName>" out/)~", "out/%N="},
    {"copy: keeping times and modes", R"~(cp -p "<ScanPathFileName>" out/)~", "out/%N="},
    {"copy: with -t", R"~(cp -t out/ "<ScanPathFileName>")~", "out/%N="},
    {"copy: from the folder, -- before the name", R"~(cd "<ScanPath>" && cp -- "<FileName>" "<ScanDir>/../out/")~", "out/%N="},
    {"copy: to a new extension", R"~(cp "<ScanPathFileName>" "out/<FileNameNoExt>.bak")~", "out/%B.bak="},
    {"copy: with a date stamp of placeholders",
     R"~(cp "<ScanPathFileName>" "out/<FileNameNoExt>_<yyyy><date_mm><dd>.<FileNameExt>")~", "out/%B_20260203.txt="},
    {"copy: with a date stamp of date(1)", R"~(cp "<ScanPathFileName>" "out/$(date +%Y-%m-%d)_<FileName>")~", "out/*_%N="},
    {"copy: into its subfolder", R"~(mkdir -p "out/<SubDir>" && cp "<ScanPathFileName>" "out/<SubDir>/")~", "out/sub/%N="},
    {"copy: by install with a mode", R"~(install -m 644 "<ScanPathFileName>" out/)~", "out/%N="},
    {"copy: by cat and a redirection", R"~(cat "<ScanPathFileName>" > "out/<FileName>")~", "out/%N="},
    {"copy: by dd, the names inside if= and of=", R"~(dd if="<ScanPathFileName>" of="out/<FileName>" status=none)~", "out/%N="},
    {"copy: by rsync", R"~(rsync -a "<ScanPathFileName>" out/)~", "out/%N="},
    {"copy: named by the scan folder and the subfolder", R"~(cp "<ScanDir>/<SubDir>/<FileName>" out/)~", "out/%N="},
    {"copy: keeping a backup of the earlier copy", R"~(cp "<ScanPathFileName>" out/ && cp -b -S .prev "<ScanPathFileName>" out/)~",
     "out/%N=|out/%N.prev="},
    {"copy: under a name with a suffix in parentheses",
     R"~(cp "<ScanPathFileName>" "out/<FileNameNoExt> (copy).<FileNameExt>")~", "out/%B (copy).txt="},
    {"copy: only when the target is missing", R"~([ -e "out/<FileName>" ] || cp "<ScanPathFileName>" out/)~", "out/%N="},
    {"copy: a relative name after cd", R"~(cd "<ScanPath>" || exit 1; cp "<FileName>" ../../out/)~", "out/%N="},
    {"move: into a folder", R"~(mv "<ScanPathFileName>" out/done/)~", "out/done/%N=|!in/sub/%N"},
    {"move: -n with --", R"~(mv -n -- "<ScanPathFileName>" "out/done/<FileName>")~", "out/done/%N=|!in/sub/%N"},
    {"move: renamed in place with a prefix", R"~(mv "<ScanPathFileName>" "<ScanPath>/done_<FileName>")~", "in/sub/done_%N=|!in/sub/%N"},
    {"move: into year and month folders",
     R"~(mkdir -p "out/<yyyy>/<date_mm>" && mv "<ScanPathFileName>" "out/<yyyy>/<date_mm>/")~", "out/2026/02/%N="},
    {"move: into a folder named by the long date", R"~(mkdir -p "out/<DD-MMM-YYYY>" && mv "<ScanPathFileName>" "out/<DD-MMM-YYYY>/")~",
     "out/03-Feb-2026/%N="},
    {"move: into a folder of its own", R"~(mkdir "out/<FileNameNoExt>" && mv "<ScanPathFileName>" "out/<FileNameNoExt>/")~",
     "out/%B/%N="},
    {"move: by rsync, removing the source", R"~(rsync -a --remove-source-files "<ScanPathFileName>" out/done/)~",
     "out/done/%N=|!in/sub/%N"},
    {"move: old copy aside first",
     R"~([ -f "out/<FileName>" ] && mv "out/<FileName>" "out/<FileName>.old"; cp "<ScanPathFileName>" out/)~", "out/%N="},
    {"move: through a temporary name",
     R"~(cp "<ScanPathFileName>" out/tmp.$$ && mv out/tmp.$$ "out/<FileName>")~", "out/%N="},
    {"link: a hard link", R"~(ln "<ScanPathFileName>" "out/<FileName>")~", "out/%N="},
    {"link: a symbolic link", R"~(ln -s "<ScanPathFileName>" "out/<FileName>.lnk")~", "out/%N.lnk="},
    {"delete: with -f and --", R"~(rm -f -- "<ScanPathFileName>")~", "!in/sub/%N"},
    {"delete: by folder and name", R"~(rm "<ScanPath>/<FileName>")~", "!in/sub/%N"},
    {"delete: after a copy succeeded", R"~(cp "<ScanPathFileName>" out/ && rm "<ScanPathFileName>")~", "out/%N=|!in/sub/%N"},

    // Compress.
    {"compress: gzip -c to a new name", R"~(gzip -c "<ScanPathFileName>" > "out/<FileName>.gz")~", "out/%N.gz"},
    {"compress: gzip reading a redirection", R"~(gzip -9 < "<ScanPathFileName>" > "out/<FileNameNoExt>.gz")~", "out/%B.gz"},
    {"compress: gzip -k, then move the archive", R"~(gzip -k "<ScanPathFileName>" && mv "<ScanPathFileName>.gz" out/)~",
     "out/%N.gz|in/sub/%N="},
    {"compress: and back again", R"~(gzip -c "<ScanPathFileName>" | gunzip > "out/<FileName>")~", "out/%N="},
    {"compress: through cat and a pipe", R"~(cat "<ScanPathFileName>" | gzip > "out/<FileName>.gz")~", "out/%N.gz"},
    {"compress: zip -j", R"~(zip -j -q "out/<FileNameNoExt>.zip" "<ScanPathFileName>")~", "out/%B.zip"},
    {"compress: zip a relative name after cd", R"~(cd "<ScanPath>" && zip -q ../../out/batch.zip "<FileName>")~", "out/batch.zip"},
    {"compress: tar with -C and the name", R"~(tar -czf "out/<FileNameNoExt>.tar.gz" -C "<ScanPath>" "<FileName>")~",
     "out/%B.tar.gz"},
    {"compress: tar with -C, --, and the name", R"~(tar -czf out/one.tgz -C "<ScanPath>" -- "<FileName>")~", "out/one.tgz"},
    {"compress: appended to a tar", R"~(tar -rf out/all.tar "<ScanPathFileName>" 2>/dev/null)~", "out/all.tar"},
    {"compress: split into parts", R"~(split -l 1 "<ScanPathFileName>" "out/<FileNameNoExt>.part.")~", "out/%B.part.ab~beta"},
    {"compress: a zip checked by unzip", R"~(zip -j -q out/t.zip "<ScanPathFileName>" && unzip -l out/t.zip > out/t.list)~",
     "out/t.list~%N"},

    // Checksums.
    {"checksum: sha256sum to a file of its own", R"~(sha256sum "<ScanPathFileName>" > "out/<FileName>.sha256")~",
     "out/%N.sha256~4fdbc441ea7b"},
    {"checksum: md5sum from a redirection", R"~(md5sum < "<ScanPathFileName>" > "out/<FileNameNoExt>.md5")~", "out/%B.md5~ -"},
    {"checksum: sha1sum appended to a list", R"~(cd "<ScanPath>" && sha1sum -- "<FileName>" >> ../../out/SHA1SUMS)~",
     "out/SHA1SUMS~%N"},
    {"checksum: cksum, the first field", R"~(cksum "<ScanPathFileName>" | cut -d' ' -f1 > "out/<FileName>.crc")~", "out/%N.crc"},
    {"checksum: b2sum appended", R"~(b2sum "<ScanPathFileName>" >> out/sums)~", "out/sums~%N"},
    {"checksum: the copy named by its digest",
     R"~(sum=$(md5sum < "<ScanPathFileName>"); cp "<ScanPathFileName>" "out/${sum%% *}.dat")~", "out/*.dat="},
    {"checksum: compared with the copy", R"~(cmp -s "<ScanPathFileName>" "out/<FileName>" || cp "<ScanPathFileName>" out/)~",
     "out/%N="},

    // Convert.
    {"convert: iconv", R"~(iconv -f latin1 -t utf-8 "<ScanPathFileName>" > "out/<FileName>")~", "out/%N="},
    {"convert: tr from a redirection", R"~(tr 'a-z' 'A-Z' < "<ScanPathFileName>" > "out/<FileNameNoExt>.upper")~",
     "out/%B.upper~BETA"},
    {"convert: sed to a new file", R"~(sed 's/beta/BETA/' "<ScanPathFileName>" > "out/<FileName>")~", "out/%N~BETA"},
    {"convert: sed -i, then move", R"~(sed -i 's/gamma/GAMMA/' "<ScanPathFileName>" && mv "<ScanPathFileName>" out/)~",
     "out/%N~GAMMA"},
    {"convert: line ends to CRLF", R"~(sed 's/$/\r/' "<ScanPathFileName>" > "out/<FileNameNoExt>.dos")~", "out/%B.dos~beta\r"},
    {"convert: awk numbering lines", R"~(awk '{print NR": "$0}' "<ScanPathFileName>" > "out/<FileNameNoExt>.numbered")~",
     "out/%B.numbered~2: beta"},
    {"convert: awk with -F and -v of the user's own", R"~(awk -F, -v OFS=';' '{$1=$1; print}' "<ScanPathFileName>" > "out/<FileName>.csv")~",
     "out/%N.csv~gamma"},
    {"convert: awk -v holding the name", R"~(awk -v name="<FileName>" '{print name ": " $0}' "<ScanPathFileName>" > out/tagged)~",
     "out/tagged~%N: alpha"},
    {"convert: cut", R"~(cut -c1-3 "<ScanPathFileName>" > "out/<FileName>.cut")~", "out/%N.cut~gam"},
    {"convert: sort -o", R"~(sort -r "<ScanPathFileName>" -o "out/<FileName>.sorted")~", "out/%N.sorted~gamma\nbeta"},
    {"convert: base64", R"~(base64 "<ScanPathFileName>" > "out/<FileName>.b64")~", "out/%N.b64~YWxwaGEK"},
    {"convert: head", R"~(head -n 1 "<ScanPathFileName>" > "out/<FileNameNoExt>.first")~", "out/%B.first~alpha"},
    {"convert: tail and tac", R"~(tail -n +2 "<ScanPathFileName>" | tac > "out/<FileName>")~", "out/%N~gamma\nbeta"},
    {"convert: od of the first bytes", R"~(head -c 4 "<ScanPathFileName>" | od -An -tx1 > out/magic)~", "out/magic~61 6c 70 68"},
    {"convert: stat with a format", R"~(stat -c '%s %n' "<ScanPathFileName>" > "out/<FileName>.stat")~", "out/%N.stat~17 "},
    {"convert: stat --printf appended", R"~(stat --printf='%s\n' "<ScanPathFileName>" >> "out/<FileName>.size")~", "out/%N.size~17"},

    // Mail.
    {"mail: the file as the text", R"~(mail -s "New file <FileName>" ops@example.com < "<ScanPathFileName>")~",
     "home/mbox~New file %N|home/mbox~beta"},
    {"mail: a line piped in", R"~(printf 'Arrived: %s\n' "<FileName>" | mail -s "Arrival" ops@example.com)~",
     "home/mbox~Arrived: %N"},
    {"mail: a group of lines piped in",
     R"~({ echo "File: <FileName>"; echo "Size: <FileSize>"; } | mail -s "<FileNameNoExt> arrived" ops@example.com)~",
     "home/mbox~File: %N|home/mbox~Size: 17|home/mbox~%B arrived"},
    {"mail: a here-document", "mail -s \"Report\" ops@example.com <<EOF\nFile <FileName> arrived in <ScanDir>.\nEOF",
     "home/mbox~File %N arrived in"},
    {"mail: with an attachment", R"~(mail -s "Scan" -A "<ScanPathFileName>" ops@example.com < /dev/null)~",
     "home/mbox~in/sub/%N"},

    // grep, sed, awk with the value as a file.
    {"grep: count to a file", R"~(grep -c alpha "<ScanPathFileName>" > "out/<FileName>.count")~", "out/%N.count~1"},
    {"grep: matching lines appended", R"~(grep -h beta "<ScanPathFileName>" >> out/matches)~", "out/matches~beta"},
    {"grep: -q, then move", R"~(grep -q gamma -- "<ScanPathFileName>" && mv "<ScanPathFileName>" out/done/)~",
     "out/done/%N=|!in/sub/%N"},
    {"grep: -l into xargs -d", R"~(grep -l alpha "<ScanPathFileName>" | xargs -r -d '\n' cp -t out/)~", "out/%N="},
    {"grep: if, then and else",
     R"~(if grep -q beta "<ScanPathFileName>"; then cp "<ScanPathFileName>" out/; else cp "<ScanPathFileName>" out/done/; fi)~",
     "out/%N=|!out/done/%N"},
    {"sed: one line", R"~(sed -n '2p' "<ScanPathFileName>" > "out/<FileNameNoExt>.line2")~", "out/%B.line2~beta"},
    {"awk: the line count", R"~(awk 'END {print NR}' "<ScanPathFileName>" > out/lines)~", "out/lines~3"},

    // Redirections and here-documents.
    {"redirection: wc -l reading the file", R"~(wc -l < "<ScanPathFileName>" > "out/<FileName>.lines")~", "out/%N.lines~3"},
    {"redirection: a here-document written to a file",
     "cat > \"out/<FileNameNoExt>.info\" <<EOF\nname=<FileName>\nsize=<FileSize>\nEOF", "out/%B.info~name=%N\nsize=17"},
    {"redirection: a here-document with <<- and tabs", "cat <<-EOF > out/note\n\tFile: <FileName>\n\tEOF", "out/note~File: %N"},
    {"redirection: a CSV line from a here-document",
     "cat <<EOF >> out/journal.csv\n<FileName>;<FileSize>;<CurrentFileNumber>/<TotalFileNumber>\nEOF",
     "out/journal.csv~%N;17;1/1"},
    {"redirection: a while-read loop over the file's lines",
     R"~(while IFS= read -r line; do echo "$line" >> "out/<FileName>.copy"; done < "<ScanPathFileName>")~", "out/%N.copy="},
    {"redirection: a descriptor opened on the file", R"~(exec 3< "<ScanPathFileName>"; head -n1 <&3 > out/first)~",
     "out/first~alpha"},
    {"redirection: tee from the file", R"~(tee "out/<FileName>" < "<ScanPathFileName>" > /dev/null)~", "out/%N="},
    {"redirection: output and errors appended", R"~(cat "<ScanPathFileName>" >> out/all.log 2>> out/errors.log)~",
     "out/all.log="},
    {"redirection: a group with a date", R"~({ date; cat "<ScanPathFileName>"; } > "out/<FileName>.stamped")~",
     "out/%N.stamped~gamma"},
    {"redirection: the name appended to a list", R"~(printf '%s\n' "<FileName>" >> out/arrivals.txt)~", "out/arrivals.txt~%N\n"},
    {"redirection: a journal line of date and time",
     R"~(echo "<yyyy>-<date_mm>-<dd> <hh>:<mm>:<ss> <FileName> <FileSize>" >> out/journal)~",
     "out/journal~2026-02-03 14:05:09 %N 17"},
    {"redirection: tee -a to two logs", R"~(echo "<FileName>" | tee -a out/seen.log out/today.log > /dev/null)~",
     "out/seen.log~%N|out/today.log~%N"},
    {"redirection: a subshell's output", R"~((cd "<ScanPath>" && ls) > out/ls)~", "out/ls~%N"},

    // Loops.
    {"loop: over target folders", R"~(for dest in out/a out/b; do mkdir -p "$dest" && cp "<ScanPathFileName>" "$dest/"; done)~",
     "out/a/%N=|out/b/%N="},
    {"loop: numbered copies", R"~(for n in 1 2; do cp "<ScanPathFileName>" "out/<FileNameNoExt>.$n"; done)~", "out/%B.2="},
    {"loop: over the folder's files", R"~(for f in "<ScanPath>"/*; do [ "$f" = "<ScanPathFileName>" ] && cp "$f" out/; done)~",
     "out/%N="},
    {"loop: while with a counter",
     R"~(i=0; while [ $i -lt 2 ]; do i=$((i+1)); cp "<ScanPathFileName>" "out/copy$i-<FileName>"; done)~", "out/copy2-%N="},
    {"loop: over a listing read line by line", R"~(ls "<ScanPath>" | while read -r n; do echo "$n"; done > out/listing)~",
     "out/listing~%N"},
    {"loop: over the value and its copy", R"~(for f in "<ScanPathFileName>" "<ScanPathFileName>"; do cat "$f"; done > out/twice)~",
     "out/twice~gamma\nalpha"},
    {"find: -exec cp", R"~(find "<ScanPath>" -type f -name '*.txt' -exec cp {} out/ \;)~", "out/%N="},
    {"find: -name the value, -exec mv", R"~(find "<ScanDir>" -name "<FileName>" -exec mv {} out/done/ \;)~", "out/done/%N="},
    {"find: -print0 into xargs -0", R"~(find "<ScanPath>" -maxdepth 1 -type f -print0 | xargs -0 -r cp -t out/)~", "out/%N="},
    {"find: old files removed first", R"~(find out -name '*.tmp' -mmin +60 -delete; cp "<ScanPathFileName>" out/)~", "out/%N="},
    {"case: on the name", R"~(case "<FileName>" in *.txt) cp "<ScanPathFileName>" out/ ;; esac)~", "out/%N="},
    {"case: on the extension, into a folder",
     R"~(case "<FileNameExt>" in pdf|txt) dir=docs ;; *) dir=misc ;; esac; mkdir -p "out/$dir" && cp "<ScanPathFileName>" "out/$dir/")~",
     "out/docs/%N="},

    // Variables.
    {"variable: the name without extension and a time stamp",
     R"~(name="<FileNameNoExt>"; cp "<ScanPathFileName>" "out/${name}_$(date +%s).txt")~", "out/%B_*.txt="},
    {"variable: a date stamp folder", R"~(stamp="<yyyy><date_mm><dd>"; mkdir -p "out/$stamp" && cp "<ScanPathFileName>" "out/$stamp/")~",
     "out/20260203/%N="},
    {"variable: a line count", R"~(lines=$(wc -l < "<ScanPathFileName>"); echo "<FileName>: $lines" >> out/counts)~",
     "out/counts~%N: 3"},
    {"variable: a size limit",
     R"~(bytes=$(wc -c < "<ScanPathFileName>"); [ "$bytes" -lt 1000000 ] && mkdir -p out/small && cp "<ScanPathFileName>" out/small/)~",
     "out/small/%N="},
    {"variable: exported for a nested shell", R"~(export SRC="<ScanPathFileName>"; sh -c 'cp "$SRC" out/')~", "out/%N="},
    {"variable: a target folder of the user's", R"~(DEST=out/done; export DEST; mv "<ScanPathFileName>" "$DEST/")~", "out/done/%N="},
    {"variable: the path, its last part by expansion",
     R"~(f="<ScanPathFileName>"; [ -r "$f" ] && gzip -c "$f" > "out/${f##*/}.gz")~", "out/%N.gz"},
    {"variable: the extension by expansion",
     R"~(f="<ScanPathFileName>"; ext="${f##*.}"; mkdir -p "out/$ext" && cp "$f" "out/$ext/")~", "out/txt/%N="},
    {"variable: the name, its extension cut", R"~(f="<FileName>"; cp "<ScanPath>/$f" "out/${f%.*}.old")~", "out/%B.old="},
    {"variable: basename with a suffix",
     R"~(base="$(basename "<ScanPathFileName>" .<FileNameExt>)"; cp "<ScanPathFileName>" "out/${base}.copy")~", "out/%B.copy="},
    {"variable: dirname, then a listing", R"~(dir=$(dirname "<ScanPathFileName>"); ls "$dir" > out/listing)~", "out/listing~%N"},
    {"variable: readonly", R"~(readonly SRC="<ScanPathFileName>"; cp "$SRC" out/)~", "out/%N="},
    {"variable: blanks made underscores by tr",
     R"~(name=$(printf '%s' "<FileName>" | tr ' ' '_'); cp "<ScanPathFileName>" "out/$name")~", "out/%U="},
    {"variable: the source, copied then removed", R"~(src="<ScanPathFileName>"; cp "$src" out/ && rm "$src")~",
     "out/%N=|!in/sub/%N"},
    {"variable: the size placeholder compared", R"~(size=<FileSize>; [ "$size" -gt 10 ] && cp "<ScanPathFileName>" out/)~",
     "out/%N="},
    {"variable: the name's length", R"~(n="<FileName>"; echo "${#n}" > out/len)~", "out/len"},

    // The user's own programs.
    {"tool: \"$HOME/bin/tool\" in quotes", R"~("$HOME/bin/tool" "<ScanPathFileName>" "out/<FileNameNoExt>.tool")~", "out/%B.tool="},
    {"tool: ~/bin/tool", R"~(~/bin/tool "<ScanPathFileName>" out/done/)~", "out/done/%N="},
    {"tool: a script in $HOME, started directly", R"~($HOME/scripts/process.sh "<ScanPathFileName>")~", "out/processed/%N="},
    {"tool: a script in $HOME, started by bash", R"~(bash "$HOME/scripts/process.sh" "<ScanPathFileName>")~", "out/processed/%N="},
    {"tool: found on a PATH set for it", R"~(PATH="$HOME/bin:$PATH" tool "<ScanPathFileName>" out/)~", "out/%N="},
    {"tool: started from $HOME by a relative path", R"~(cd "$HOME" && bin/tool "<ScanPathFileName>" "$OLDPWD/out/")~", "out/%N="},
    {"tool: nohup starting \"$HOME/bin/tool\"", R"~(nohup "$HOME/bin/tool" "<ScanPathFileName>" out/ >/dev/null 2>&1)~",
     "out/%N="},
    {"tool: a script given an exported variable of the user's",
     R"~(src="<ScanPathFileName>"; export src; "$HOME/scripts/process.sh" "$src")~", "out/processed/%N="},

    // Locks, limits, priorities, wrappers.
    {"flock: -w around mv", R"~(flock -w 10 out/.lock mv "<ScanPathFileName>" out/done/)~", "out/done/%N="},
    {"flock: on a descriptor in a subshell", R"~(( flock 9; cp "<ScanPathFileName>" out/ ) 9> out/.lock)~", "out/%N="},
    {"timeout: around cp", R"~(timeout 30 cp "<ScanPathFileName>" out/)~", "out/%N="},
    {"timeout: -k around gzip", R"~(timeout -k 5 60 gzip -c "<ScanPathFileName>" > "out/<FileName>.gz")~", "out/%N.gz"},
    {"nice: -n around gzip", R"~(nice -n 10 gzip -c "<ScanPathFileName>" > "out/<FileName>.gz")~", "out/%N.gz"},
    {"ionice: around cp", R"~(ionice -c3 cp "<ScanPathFileName>" out/)~", "out/%N="},
    {"nice and ionice around cp --", R"~(nice ionice -c2 -n7 cp -- "<ScanPathFileName>" out/)~", "out/%N="},
    {"nohup: around cp", R"~(nohup cp "<ScanPathFileName>" out/ >/dev/null 2>&1)~", "out/%N="},
    {"env: a variable for sort", R"~(env LC_ALL=C sort "<ScanPathFileName>" > "out/<FileName>.sorted")~", "out/%N.sorted~alpha"},
    {"env: -i with a PATH", R"~(env -i PATH=/usr/bin:/bin cp "<ScanPathFileName>" out/)~", "out/%N="},
    {"sudo: -n around cp", R"~(sudo -n cp "<ScanPathFileName>" out/)~", "out/%N="},
    {"scp: to a backup host", R"~(scp -q "<ScanPathFileName>" backup@host:/srv/in/)~", "home/remote/%N="},
    {"sh -c: the positional form under timeout", R"~(timeout 10 sh -c 'cp "$1" out/' sh "<ScanPathFileName>")~", "out/%N="},
    {"sh -c: the positional form with gzip",
     R"~(sh -c 'gzip -c -- "$1" > "out/$(basename "$1").gz"' sh "<ScanPathFileName>")~", "out/%N.gz"},
    {"sh -c: the positional form with a loop",
     R"~(sh -c 'for f; do cp "$f" out/done/; done' sh "<ScanPathFileName>")~", "out/done/%N="},

    // xargs.
    {"xargs: -0 -r cp -t", R"~(printf '%s\0' "<ScanPathFileName>" | xargs -0 -r cp -t out/)~", "out/%N="},
    {"xargs: -d, -I% mv", R"~(printf '%s\n' "<ScanPathFileName>" | xargs -d '\n' -I% mv % out/done/)~", "out/done/%N="},
    {"xargs: -0 -I{} gzip -k, then move",
     R"~(printf '%s\0' "<ScanPathFileName>" | xargs -0 -I{} gzip -k {} && mv "<ScanPathFileName>.gz" out/)~", "out/%N.gz"},
    {"xargs: a listing, -d, -I{} echo", R"~(ls -1 "<ScanPath>" | xargs -d '\n' -I{} echo {} >> out/seen)~", "out/seen~%N"},
    {"xargs: -0 -n1 into sh -c positional",
     R"~(printf '%s\0' "<ScanPathFileName>" | xargs -0 -n1 sh -c 'cp "$1" out/' sh)~", "out/%N="},

    // Tests and dates.
    {"test: -s, then copy", R"~([ -s "<ScanPathFileName>" ] && cp "<ScanPathFileName>" out/)~", "out/%N="},
    {"test: -f, then move", R"~(test -f "<ScanPathFileName>" && mv "<ScanPathFileName>" out/done/)~", "out/done/%N="},
    {"test: the extension compared", R"~(if [ "<FileNameExt>" = "txt" ]; then cp "<ScanPathFileName>" out/; fi)~", "out/%N="},
    {"test: a line count from a redirection", R"~([ "$(wc -l < "<ScanPathFileName>")" -gt 1 ] && cp "<ScanPathFileName>" out/)~",
     "out/%N="},
    {"test: the size placeholder", R"~([ "<FileSize>" -gt 0 ] && cp "<ScanPathFileName>" out/)~", "out/%N="},
    {"test: not pdf", R"~(test "<FileNameExt>" = pdf || cp "<ScanPathFileName>" out/)~", "out/%N="},
    {"test: the last file of the run", R"~([ "<TotalFileNumber>" -eq "<CurrentFileNumber>" ] && touch out/last)~", "out/last"},
    {"date: a dated archive name",
     R"~([ -d out/archive ] || mkdir out/archive; cp "<ScanPathFileName>" "out/archive/<yyyy>-<date_mm>-<dd>_<hh><mm><ss>_<FileName>")~",
     "out/archive/2026-02-03_140509_%N="},
    {"date: touch -d with the date placeholders", R"~(touch -d "<yyyy>-<date_mm>-<dd>" "out/<FileName>.stamp")~", "out/%N.stamp"},
    {"date: the file's own date by date -r",
     R"~(cp "<ScanPathFileName>" "out/$(date -r "<ScanPathFileName>" +%Y%m%d)-<FileName>")~", "out/*-%N="},
    {"date: touch -r", R"~(touch -r "<ScanPathFileName>" "out/<FileNameNoExt>.marker")~", "out/%B.marker"},
    {"date: a tab-separated line with the time", R"~(printf '%s\t%s\n' "<FileName>" "$(date +%s)" >> out/times.tsv)~",
     "out/times.tsv~%N\t"},
    {"date: week and weekday", R"~(echo "<WeekNum> <DayOfWeek> <FileName>" >> out/week)~", "out/week~6 2 %N"},

    // Other everyday commands.
    {"chmod, then move", R"~(chmod 600 "<ScanPathFileName>" && mv "<ScanPathFileName>" out/done/)~", "out/done/%N="},
    {"ls -l appended", R"~(ls -l "<ScanPathFileName>" >> out/inventory)~", "out/inventory~%N"},
    {"du -k", R"~(du -k "<ScanPathFileName>" | cut -f1 > out/kb)~", "out/kb"},
    {"basename appended", R"~(basename "<ScanPathFileName>" >> out/names)~", "out/names~%N\n"},
    {"realpath", R"~(realpath "<ScanPathFileName>" > out/real)~", "out/real~/in/sub/%N"},
    {"touch a done marker", R"~(touch "out/<FileNameNoExt>.done")~", "out/%B.done"},
    {"a host name in the copy's name", R"~(cp "<ScanPathFileName>" "out/$(hostname)-<FileName>")~", "out/*-%N="},
    {"set -e, copy, gzip", R"~(set -e; cp "<ScanPathFileName>" out/; gzip "out/<FileName>")~", "out/%N.gz"},
    {"trap removing a temporary file",
     R"~(trap 'rm -f out/tmp.$$' EXIT; cp "<ScanPathFileName>" out/tmp.$$ && cp out/tmp.$$ "out/<FileName>")~", "out/%N="},
    {"command -v before gzip", R"~(command -v gzip >/dev/null && gzip -c "<ScanPathFileName>" > "out/<FileName>.gz")~",
     "out/%N.gz"},
    {"copy in the background, then wait", R"~(cp "<ScanPathFileName>" out/ & wait)~", "out/%N="},
    {"an FTP batch file written", R"~(printf 'cd /upload\nput %s\n' "<ScanPathFileName>" > out/batch.ftp)~",
     "out/batch.ftp~put "},
    {"the file number in the copy's name", R"~(cp "<ScanPathFileName>" "out/<CurrentFileNumber>-<FileName>")~", "out/1-%N="},
};

// Both end in .txt because rows have that extension written into them, such as out/txt/%N and the
// case on *.txt. The marks "~" and "*" must not occur in a name, since failedCheck() puts the name
// in before it looks for them. The test for a faulty row picks the second name by its index, as
// the harder one.
const QString kPlausibleNames[] = {QStringLiteral("report-2026.txt"), QStringLiteral("Q3 \"final\" it's.txt")};

// The first check of `expect` that the folder fails, or empty.
QString failedCheck(const QString &root, const char *expect, const QString &name)
{
    // The same cut as in Substitution for names like these, so %B and <FileNameNoExt> agree.
    const QString noExt = name.left(name.lastIndexOf(QLatin1Char('.')));
    // Taken by value because the check is changed below: the name goes in, then the marks are
    // stripped until just the path is left. Splitting comes before the name is put in, so a \"|\"
    // in a name would not make a new check.
    for (QString check : QString::fromUtf8(expect).split(QLatin1Char('|'))) {
        check.replace(QLatin1String("%N"), name).replace(QLatin1String("%B"), noExt);
        // For the second name this is Q3_\"final\"_it's.txt: blanks change and the quotes stay, as
        // after tr ' ' '_'.
        check.replace(QLatin1String("%U"), QString(name).replace(QLatin1Char(' '), QLatin1Char('_')));
        const bool absent = check.startsWith(QLatin1Char('!'));
        if (absent)
            check.remove(0, 1);
        QString text;
        bool same = false;
        // The first \"~\" decides, and it is looked for before the closing \"=\". So
        // \"out/%B.info~name=%N\" is a text check although it has an \"=\" in it, and a text may
        // even end in one.
        if (const qsizetype tilde = check.indexOf(QLatin1Char('~')); tilde >= 0) {
            text = check.mid(tilde + 1);
            check.truncate(tilde);
        } else if (check.endsWith(QLatin1Char('='))) {
            same = true;
            check.chop(1);
        }
        const QFileInfo where(root + QLatin1Char('/') + check);
        QStringList found;
        // System and hidden entries are asked for so that nothing the line left is overlooked.
        // With several matches the first in the listing is the one whose content is checked.
        if (where.fileName().contains(QLatin1Char('*')))
            found = QDir(where.path()).entryList({where.fileName()}, QDir::AllEntries | QDir::System | QDir::Hidden
                                                                         | QDir::NoDotAndDotDot | QDir::CaseSensitive);
        else if (QFileInfo::exists(where.filePath()) || where.isSymLink())
            found << where.fileName();
        if (absent) {
            // For a \"!\" check, one match is enough to fail. A dangling symbolic link counts as
            // present, since the lookup above asks for links separately from existing files.
            if (!found.isEmpty())
                return QStringLiteral("%1 is still there").arg(check);
            continue;
        }
        if (found.isEmpty())
            return QStringLiteral("%1 is missing").arg(check);
        // A link is followed here, which is why the symbolic link row can ask for the same bytes
        // as the file it points to.
        QFile f(where.path() + QLatin1Char('/') + found.first());
        f.open(QIODevice::ReadOnly);
        const QByteArray content = f.readAll();
        // Compared with the constant and not with the file in in/sub, because many lines have
        // moved, changed or removed that one by now.
        if (same && content != kContent)
            return QStringLiteral("%1 holds \"%2\", not the file")
                .arg(check, shown(QString::fromUtf8(content.left(60))));
        // A substring of the bytes, so the text may stand anywhere in the file. Text that must be
        // a whole line gets its line feed in the row, as in \"%N\\n\".
        if (!text.isEmpty() && !content.contains(text.toUtf8()))
            return QStringLiteral("%1 lacks \"%2\"").arg(check, shown(text));
    }
    return {};
}

// One run of a plausible row: why it was refused, or the check it failed.
struct PlausibleRun {
    // The reader's own message when it turned the line down. Nothing was run then, and failed
    // stays empty.
    QString refused;
    // The first check that did not hold. With both fields empty the line ran and did what the row
    // says.
    QString failed;
};
// With guarded the line goes through quoteParam() as in the daemon; without it, through
// unguarded(), which cannot refuse. Either way the folder is new for each run, because many rows
// move or delete the arriving file and a second run would find nothing.
PlausibleRun runPlausible(const PlausibleRow &row, const QString &name, const QString &shell, bool guarded)
{
    Folder folder;
    // The file must be in place before the line runs. The hostile tests leave this step out, as
    // they need nothing but the name.
    folder.write(QStringLiteral("in/sub/") + name, kContent);
    const LinePieces pieces = Substitution(folder, name).pieces(QString::fromUtf8(row.line));
    if (guarded) {
        const QuotedParam quoted = quoteParam(ParamLanguage::Shell, pieces);
        // Handed back without looking at the expectations: a line that did not run would fail them
        // too and be counted as wrong as well as refused.
        if (!quoted.error.isEmpty())
            return {quoted.error, {}};
        runIn(folder, shell, {QStringLiteral("-c"), quoted.text});
    } else {
        const Unguarded u = unguarded(pieces);
        runIn(folder, shell, {QStringLiteral("-c"), u.script}, u.environment);
    }
    return {{}, failedCheck(folder.path(), row.expect, name)};
}

// Two kinds of trouble are kept apart. A line that runs and does something else fails at once,
// while refusals are gathered and judged by their share at the end.
TEST(ShellTables, PlausibleLinesRunAndDoWhatTheySay)
{
    QStringList refusals;
    int wrong = 0;
    for (const PlausibleRow &row : kPlausible) {
        QString refused, failed;
        for (const QString &name : kPlausibleNames) {
            for (const QString &shell : kShells) {
                const PlausibleRun run = runPlausible(row, name, shell, true);
                // Each row runs four times, two names under two shells, but counts once; the first
                // message stands for the rest. A row can be refused for one name and fail with the
                // other, and then it shows up in both reports.
                if (!run.refused.isEmpty() && refused.isEmpty())
                    refused = QStringLiteral("%1: %2").arg(QString::fromUtf8(row.what), run.refused);
                if (!run.failed.isEmpty() && failed.isEmpty())
                    failed = QStringLiteral("%1 (name \"%2\", %3)").arg(run.failed, name, shell);
            }
        }
        if (!refused.isEmpty())
            refusals << refused + QStringLiteral("\n  line: ") + shown(QString::fromUtf8(row.line));
        if (!failed.isEmpty()) {
            ++wrong;
            // Whether the line itself works here, its values put in as
            // plain expansions: if so, what the reader made of it is wrong.
            const PlausibleRun plain = runPlausible(row, kPlausibleNames[1], QStringLiteral("/bin/dash"), false);
            ADD_FAILURE() << "plausible row did not do what it says: " << row.what << "\n  line: "
                          << shown(QString::fromUtf8(row.line)).toStdString() << "\n  " << failed.toStdString()
                          << (plain.failed.isEmpty() ? "\n  (it does with its values as plain expansions)"
                                                     : "\n  (nor with its values as plain expansions: the row or this "
                                                       "machine is at fault)");
        }
    }
    // A share of rows, not of runs. In a table of 150 rows, three refusals are 2.0 % and are only
    // printed; four are 2.7 %, and then all four fail, not just the one over the limit.
    const double share = 100.0 * double(refusals.size()) / double(std::size(kPlausible));
    std::printf("plausible table: %zu rows x 2 names x 2 shells; refused: %lld rows (%.1f %%); "
                "did something else: %d\n",
                std::size(kPlausible), qlonglong(refusals.size()), share, wrong);
    for (const QString &r : refusals) {
        if (share > 2.0)
            ADD_FAILURE() << "plausible row refused: " << r.toStdString();
        else
            std::printf("refused (within the 2 %%): %s\n", qPrintable(r));
    }
}

// ---------------------------------------------------------------------------
// A sample of both tables through the real corvd, which substitutes the
// placeholders itself: hostile rows as Shell lines, as ProcessStart command
// lines and as a user-defined module plant nothing; everyday rows do what
// they say.

template <typename Row, size_t N>
const Row *rowNamed(const Row (&table)[N], const char *what)
{
    // Compares the characters; == on the two pointers would ask whether they are the same address.
    // The pointer that is returned points into the table, which lasts as long as the program. When
    // no row fits, the failure is recorded and nullptr comes back, so callers test the result
    // before using it.
    for (const Row &row : table)
        if (std::string_view(row.what) == what)
            return &row;
    ADD_FAILURE() << "no row " << what;
    return nullptr;
}

// Texts must match a row's name letter for letter; one that does not fails the test through
// rowNamed(). Rows with a here-document cannot be taken, as a configuration line holds no line
// feed.
const char *const kHostileSample[] = {
    "launcher: setarch with an option, then dash",
    "launcher: stdbuf starting \"$SHELL\"",
    "shell: busybox sh",
    "runner: su USER -c",
    "env: an abbreviated --split-str=",
    "xargs: -0 and a quoted replacement",
    "variable: from $( ) of printf, in bash -c",
    "nested: a positional parameter as a script",
    "command word: the value alone",
    "option: a tar operand (-I runs a compressor)",
    "nested: eval of an escaped $1",
    "shell: its script file named by the value",
};
// These lines run one after another on the same file, so a row that moves, changes or deletes it
// cannot be in the sample. They also share one out/ for all names, which is why the chosen rows
// put the name into the file they write or, like the mail row, append to it.
const char *const kPlausibleSample[] = {
    "copy: to a new extension",
    "compress: gzip reading a redirection",
    "redirection: wc -l reading the file",
    "checksum: sha256sum to a file of its own",
    "convert: tr from a redirection",
    "mail: a line piped in",
    "xargs: -0 -r cp -t",
    "tool: \"$HOME/bin/tool\" in quotes",
    "variable: the path, its last part by expansion",
};

TEST(ShellTablesInCorvd, HostileRowsPlantNothingAndEverydayRowsDoWhatTheySay)
{
    if (!RealDaemon::built())
        GTEST_SKIP() << "corvd not built";
    Folder folder;
    // File names here and not just values: each becomes a real file in in/sub, so none may hold a
    // slash. They touch different markers, which lets a failure point to the name that caused it.
    const QStringList hostile{QStringLiteral("$(touch P4)"), QStringLiteral("`touch P5`"),
                              QStringLiteral("say \"hi\" '\"'; touch P6 #"), QStringLiteral("a;touch P1"),
                              QStringLiteral("zap"), QStringLiteral("touch P14"), QStringLiteral("-Itouch P11")};
    QStringList names = hostile;
    for (const QString &name : kPlausibleNames)
        names << name;
    // Written before the daemon starts, so it meets complete files and the number to wait for is
    // known.
    for (const QString &name : names)
        folder.write(QStringLiteral("in/sub/") + name, kContent);
    // done/ lies outside in/, so a file moved there is not found a second time. out/kept is where
    // the Keep module copies to, and cp -t needs it to exist.
    for (const char *dir : {"done", "out/kept", "daemon"})
        QDir().mkpath(folder.path(QLatin1String(dir)));

    auto shell = [](const char *line) {
        EXPECT_EQ(std::string_view(line).find('\n'), std::string_view::npos)
            << "a configuration line holds no line feed";
        return commandLine("Shell", {line, "Hide", "0", "1", "1", "1"});
    };
    auto start = [](const QByteArray &line) { return commandLine("ProcessStart", {line, "Hide", "0", "1", "1", "1"}); };
    // The order of the lines matters: the sample rows and the program lines all work on the
    // arriving file, and the line that moves it away has to come last.
    QByteArray script;
    for (const char *what : kHostileSample)
        if (const HostileRow *row = rowNamed(kHostile, what))
            script += shell(row->line);
    std::vector<const PlausibleRow *> plausible;
    for (const char *what : kPlausibleSample)
        if (const PlausibleRow *row = rowNamed(kPlausible, what)) {
            // The row is also remembered, so that its expectations can be checked after the daemon
            // has stopped.
            script += shell(row->line);
            plausible.push_back(row);
        }
    // The same routes as in the table, but given to a program without a shell around them, so
    // splitting the line into words is up to the daemon. The cp line and the Keep module are the
    // ordinary cases among them and are checked for their result. The closing mv into done/ is
    // both the last use of the file and the signal the test waits for.
    script += start("/usr/bin/setarch x86_64 /bin/bash -c \"echo <FileName>\"")
              + start("/usr/bin/env -S \"sh -c 'echo <FileName>'\"") + start("/usr/bin/timeout 9 <FileName>")
              + start("<FileName>") + start("/bin/su root -c \"echo <FileName>\"")
              + start("/bin/sh -c \"eval \\$1\" sh \"<FileName>\"") + start("/bin/sh -- <FileName>")
              + start("/bin/cp \"<ScanPathFileName>\" \"out/<FileNameNoExt>.pstart\"")
              + commandLine("Launch", {"\"echo <FileName>\""}) + commandLine("Keep", {"\"<ScanPathFileName>\""})
              + commandLine("Run", {"<FileName>"})
              + shell("mv \"<ScanPathFileName>\" done/");
    // Each module names a command up to the point where the value follows: a shell's script for
    // Launch, a file to copy for Keep, a script file for Run. The calls above supply the part that
    // comes after.
    const QByteArray modules =
        "UserDefinedModule=Launch]~[/usr/bin/setarch x86_64 /bin/sh -c]~[Hide]~[30]~[1]~[1]~[1\r\n"
        "UserDefinedModule=Keep]~[/bin/cp -t out/kept]~[Hide]~[30]~[1]~[1]~[1\r\n"
        "UserDefinedModule=Run]~[/bin/sh --]~[Hide]~[30]~[1]~[1]~[1\r\n";

    RealDaemon corvd(folder.path(QStringLiteral("daemon")));
    // Set before start(), as a process takes its environment when it is launched. The lines then
    // find the same bin/, home and SHELL as under runIn().
    corvd.environment = folder.environment();
    // The rows write to a relative out/, so the daemon has to run in the folder, as the shells do
    // in runIn().
    corvd.process.setWorkingDirectory(folder.path());
    // The scan folder is in/ but the files lie in in/sub, hence IncludeSubdir=1. The script lines
    // stand inside the hot folder's section, after its opening and before Enabled=1.
    const QString config = corvd.writeConfig(
        kProcessAtOnce + modules,
        hotFolder("Tables", folder.path(QStringLiteral("in")), "*", "") + "IncludeSubdir=1\r\n" + script
            + "Enabled=1\r\n");
    corvd.start(config);
    // Waits until done/ holds as many files as there are names. The hostile names count too, so
    // the closing mv must have worked on them, and a line that was refused or failed earlier must
    // not have kept the later ones from running.
    const bool done = corvd.waitFor(
        [&] { return QDir(folder.path(QStringLiteral("done"))).entryList(QDir::Files).size() == names.size(); }, 90000);
    // Stopped before anything is checked, so nothing writes to the folder while it is read, and
    // before the assertion, which leaves the test at once when it fails.
    corvd.stop();
    // Fatal on purpose. If the lines had not run to the end, finding no markers would mean
    // nothing.
    ASSERT_TRUE(done) << corvd.out.toStdString() << corvd.err.toStdString();

    // Compared as joined text so that a failure prints which markers appeared, and with them which
    // names got through.
    EXPECT_EQ(folder.takePlanted().join(QLatin1Char(',')).toStdString(), "") << corvd.out.toStdString();
    // Only the everyday names are checked for results. For a hostile name a refusal is a good
    // outcome too, so no particular file can be demanded of it.
    for (const QString &name : kPlausibleNames) {
        for (const PlausibleRow *row : plausible)
            EXPECT_EQ(failedCheck(folder.path(), row->expect, name).toStdString(), "")
                << row->what << "\n  line: " << row->line << "\n  name: " << name.toStdString();
        // Covers the two ways that are not Shell lines: the copy made by ProcessStart with a new
        // extension and the one made by the Keep module under the full name.
        EXPECT_EQ(failedCheck(folder.path(), "out/%B.pstart=|out/kept/%N=", name).toStdString(), "")
            << "ProcessStart and the module, name: " << name.toStdString();
    }
}

} // namespace
