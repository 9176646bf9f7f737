#include "core/ShellLine.h"

#include "core/ShellCommand.h"
#include "core/ShellLexer.h"

#include <optional>
#include <vector>

namespace corvane {

namespace {

const QString kVariablePrefix = QStringLiteral("CORVANE_V");

QString valueName(const LinePiece &p) { return p.name.isEmpty() ? QStringLiteral("a value") : p.name; }

ShellLine quoteLine(const LinePieces &pieces, std::optional<LexNesting> nesting)
{
    ShellLine result;
    LexCells cells;
    std::vector<LexPlace> places;
    for (const LinePiece &piece : pieces) {
        if (!piece.value) {
            for (QChar c : piece.text)
                cells.push_back(LexCell{c});
            continue;
        }
        if (piece.text.contains(QChar(0))) {
            result.error = QStringLiteral("The value of %1 holds a NUL character").arg(piece.name);
            return result;
        }
        qsizetype var = -1;
        for (qsizetype k = 0; k < result.environment.size() && var < 0; ++k)
            if (result.environment[k].second == piece.text)
                var = k;
        if (var < 0) {
            result.environment.append({kVariablePrefix + QString::number(result.environment.size() + 1), piece.text});
            var = result.environment.size() - 1;
        }
        cells.push_back(LexCell{QChar(), int(places.size())});
        places.push_back(LexPlace{result.environment[var].first, piece.text, valueName(piece),
                                  piece.absolute && piece.text.startsWith(QLatin1Char('/'))});
    }
    if (!nesting)
        nesting = LexNesting{!places.empty(), places.empty() ? QString() : places.front().name, false, {}};
    const LexResult lexed = lexShellLine(cells, places, *nesting);
    QString error = lexed.error;
    QString line;
    int hole = 0;
    for (const LinePiece &piece : pieces) {
        if (!error.isEmpty())
            break;
        if (!piece.value) {
            line += piece.text;
            continue;
        }
        const std::optional<QString> &placed = lexed.placed[size_t(hole++)];
        if (placed)
            line += *placed;
        else
            error = QStringLiteral("The value of %1 could not be placed in the line").arg(places[size_t(hole - 1)].name);
    }
    if (!error.isEmpty())
        return ShellLine{{}, {}, error};
    result.line = line;
    return result;
}

} // namespace

ShellLine quoteShellLine(const LinePieces &pieces) { return quoteLine(pieces, std::nullopt); }

QString shellScript(const ShellLine &line)
{
    if (line.environment.isEmpty())
        return line.line;
    QString script = QStringLiteral("export");
    for (const auto &[name, value] : line.environment) {
        QString quoted = value;
        quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
        script += QLatin1Char(' ') + name + QStringLiteral("='") + quoted + QLatin1Char('\'');
    }
    return script + QStringLiteral("; ") + line.line;
}

QString CommandLineWord::text() const
{
    QString t;
    for (const LinePiece &p : pieces)
        t += p.text;
    return t;
}

QList<CommandLineWord> splitCommandPieces(const LinePieces &line)
{
    QList<CommandLineWord> words;
    CommandLineWord word;
    bool hasContent = false;
    auto add = [&](const LinePiece &piece) {
        hasContent = true;
        if (!piece.value && !word.pieces.isEmpty() && !word.pieces.back().value)
            word.pieces.back().text += piece.text;
        else
            word.pieces.append(piece);
    };
    auto flush = [&] {
        if (hasContent || word.quoted)
            words << word;
        word = {};
        hasContent = false;
    };
    int quotes = 0; // double quotes in a row just read
    bool inQuotes = false;
    for (const LinePiece &piece : line) {
        if (piece.value || piece.whole) {
            if (quotes == 1)
                inQuotes = !inQuotes;
            quotes = 0;
            add(piece);
            continue;
        }
        for (const QChar c : piece.text) {
            if (c == QLatin1Char('"')) {
                word.quoted = true;
                if (++quotes == 3) {
                    quotes = 0;
                    add(LinePiece{QString(c)});
                }
                continue;
            }
            if (quotes == 1)
                inQuotes = !inQuotes;
            quotes = 0;
            if (!inQuotes && c.isSpace())
                flush();
            else
                add(LinePiece{QString(c)});
        }
    }
    flush();
    return words;
}

CommandWords commandWords(const QList<CommandLineWord> &words, bool moduleArguments)
{
    // The positional parameters of a shell the line starts may hold any of
    // its values, so its script is read with them as values too.
    LexNesting nesting;
    for (const CommandLineWord &word : words)
        for (const LinePiece &p : word.pieces)
            if (p.value && !nesting.hasValues)
                nesting = LexNesting{true, valueName(p), true, {}};
    CommandWords result;
    std::vector<ShellWord> seen;
    for (const CommandLineWord &word : words) {
        ShellWord info;
        const LinePiece *first = nullptr;
        bool tailKnown = true;
        for (const LinePiece &p : word.pieces) {
            if (p.value && !first) {
                first = &p;
                info.absoluteStart = info.prefix.isEmpty() && p.absolute && p.text.startsWith(QLatin1Char('/'));
            } else if (!first) {
                info.prefix += p.text;
            }
            if (p.value) {
                tailKnown = false;
                continue;
            }
            info.chars += p.text;
            const qsizetype slash = p.text.lastIndexOf(QLatin1Char('/'));
            if (slash >= 0) {
                info.slash = true;
                tailKnown = true;
                info.tail = p.text.mid(slash + 1);
            } else if (tailKnown) {
                info.tail = info.tail.value_or(QString()) + p.text;
            }
        }
        if (!tailKnown)
            info.tail.reset();
        info.value = first != nullptr;
        info.valueName = first ? valueName(*first) : QString();
        info.written = word.text();
        const NextWord role = classifyCommand(seen, false, moduleArguments).next;
        QString text = word.text();
        if (role.role == WordRole::Script && nesting.hasValues) {
            if (first && role.candidate && startsLikeOption(info.prefix))
                return CommandWords{{}, refusal(Reason::ScriptOption).message(valueName(*first))};
            const ShellLine script = quoteLine(word.pieces, nesting);
            if (!script.error.isEmpty())
                return CommandWords{{}, script.error};
            text = shellScript(script);
            info.prefix = text;
        } else if (first) {
            if (role.environment && startsWithAssignment(info.prefix))
                nesting.carrying.push_back(assignedName(info.prefix));
            // The program itself may be a value naming a file by its path:
            // the arriving file, started as the line says.
            const bool program = seen.empty() && word.pieces.size() == 1 && info.absoluteStart;
            const Refusal why = program ? Refusal{}
                                        : valueRefusal(role, info.prefix,
                                                       info.absoluteStart ? ValueStart::FullPath : ValueStart::Unknown);
            if (!why.isEmpty())
                return CommandWords{{}, why.message(valueName(*first))};
        }
        if (!first)
            info.text = text;
        seen.push_back(info);
        // As in a command line typed out: a value standing alone that comes
        // out empty leaves no argument, a quoted one stays.
        if (!text.isEmpty() || word.quoted)
            result.words << text;
    }
    const SimpleCommand command = classifyCommand(seen, false, moduleArguments);
    if (nesting.hasValues) {
        const Refusal inserted = insertedTextRefusal(seen, command, false, moduleArguments);
        if (!inserted.isEmpty())
            return CommandWords{{}, inserted.message(nesting.firstName)};
        if (!command.unmodelled.isEmpty())
            return CommandWords{{}, command.unmodelled.message(nesting.firstName)};
        // What env put in the environment of a program whose settings the
        // reader does not know (a shell's script is judged where it runs).
        if (command.foreign)
            for (const QString &variable : nesting.carrying)
                if (mayBeSetting(variable))
                    return CommandWords{{}, refusal(Reason::Environment, {variable, command.name, variable.toLower()})
                                                .message(nesting.firstName)};
    }
    return result;
}

QString joinCommandWords(const QStringList &words)
{
    QStringList out;
    for (const QString &word : words) {
        bool plain = !word.isEmpty();
        for (const QChar c : word)
            if (c.isSpace() || c == QLatin1Char('"'))
                plain = false;
        if (plain) {
            out << word;
            continue;
        }
        // Inside quotes three quotes in a row stand for one literal quote.
        QString inner = word;
        inner.replace(QLatin1Char('"'), QLatin1String("\"\"\""));
        out << QLatin1Char('"') + inner + QLatin1Char('"');
    }
    return out.join(QLatin1Char(' '));
}

} // namespace corvane
