// Why the line reader refuses a value, and what to write instead: every
// refusal it gives, in one table (core/ShellRefusals.cpp), so that its
// texts read alike and each says the form that works.
#pragma once

#include <QString>
#include <QStringList>

namespace corvane {

// Why a value may not stand somewhere, and what to write instead.
struct Refusal {
    QString why; // completes "The value of <X> ..."
    QString fix; // a sentence; "@VALUE@" stands for the value's placeholder
    bool isEmpty() const { return why.isEmpty(); }
    // "The value of <X> <why>. <fix>", or "The value of <X> (kept in $v) ...".
    QString message(const QString &valueName, const QString &carrier = {}) const;
};

// The refusals; "%1", "%2", ... in their texts are the arguments given.
enum class Reason {
    // The program to run.
    NamesProgram,
    NamedByExpansion,   // %1: the command word
    NamedByValue,       // %1: the command word
    HiddenProgram,      // %1: a path through /proc or a folder of open files
    // Shells.
    OtherShell,         // %1: the shell
    ShellOption,        // %1: the shell
    ShellOptionUnmodelled, // %1: the shell, %2: its option
    ShellOptionHidden,  // %1: the shell, %2: the option
    FolderByValue,
    CompletesProgram,
    ScriptOption,       // a shell's script that could be an option
    ScriptFile,         // %1: the shell
    ScriptFileOrOption, // %1: the shell
    OutsideScript,
    // Programs that hand words to a shell, or start others.
    Runner,             // %1: the program
    RunnerDoes,         // %1: the program, %2: what it does with its words
    UnknownOption,      // %1: the program
    RemoteName,         // %1: the program
    LauncherOption,     // %1: the program
    LauncherExpansion,  // %1: the program, %2: the word built from an expansion
    UnmodelledOption,   // %1: the program, %2: its option
    SplitString,        // %1: the program
    ShellRun,           // %1: the program
    FlockCommandString,
    CodeString,         // %1: the program
    AfterLaunchLimit,
    InsertedAppended,   // %1: xargs or find, %2: what it puts there
    InsertedReplaced,   // %1: the word, %2: xargs or find, %3: what it puts, %4: the marker, %5: the form to write
    // Builtins, names and variables.
    VariableName,       // %1: the builtin
    CodeBuiltin,        // %1: the builtin
    PrintfFirst,
    TestName,
    Setting,            // %1: the variable
    Environment,        // %1: the variable, %2: the program, %3: the variable in lower case
    EvaluatedAttribute, // %1: the builtin
    ArithmeticWords,    // %1: the builtin
    RedefinedName,      // %1: the builtin
    Array,
    DollarName,
    BraceName,
    Transformed,
    // Expansions whose result lands somewhere a value may not.
    ScriptExpansion,
    CommandExpansion,
    OptionExpansion,
    FedExpansion,
    // Arithmetic.
    Arith,
    ArithOutput,
    NotWholeNumber,
    // Input and here-documents.
    BlindStdin,         // %1: the program, %2: the shell to write instead
    Input,              // %1: the program
    Delimiter,
    LineBreakInQuotedDocument,
    EndsQuotedDocument,
    EndsDocument,
    // Lines that run text the reader cannot see.
    BlindCommand,
    BlindScript,
    BlindArith,
    BlindDefinition,
    BlindProcess,
    BlindQuote,
    BlindSubscript,
    BlindPrompt,
    WrittenAndRun,      // %1: the file
};

Refusal refusal(Reason reason, const QStringList &arguments = {});

} // namespace corvane
