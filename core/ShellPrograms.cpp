/*
 * Builds one table of rows that describe programs and shell builtins, and answers the two
 * questions asked of it: which row a command word belongs to, and which of that row's options a
 * single option word spells. A caller first gets a row from findProgram, then passes it with each
 * option word to parseOptionWord, whose result points at the row's own option entries. The table
 * is the state they share; it is filled on first use and constant afterwards, which keeps those
 * pointers valid.
 */
#include "core/ShellPrograms.h"

namespace corvane {

namespace {

using K = ProgramKind;
using A = OptionArg;
using E = OptionEffect;
using G = Grammar;

// Shortened because it stands in so many option lists: the option takes the rest of its word or,
// when nothing is left there, the whole next word.
constexpr A Req = A::Required;

// Leaves every other field at its default. In particular the grammar stays Options with an empty
// option list, so a row whose words are all operands has to set Words itself.
ProgramRow row(std::vector<const char *> names, ProgramKind kind)
{
    ProgramRow r;
    r.names = std::move(names);
    r.kind = kind;
    return r;
}

// Sets Words as the grammar, so a builtin with options worth modelling, such as read, must switch
// back to Options as well as fill the list.
ProgramRow builtin(std::vector<const char *> names, ProgramKind kind)
{
    ProgramRow r = row(std::move(names), kind);
    r.builtin = true;
    r.grammar = G::Words;
    return r;
}

// `operands` is the number of plain words to pass over after the options before the command
// begins. Too low a number takes an operand for the program, too high a one takes the program for
// an operand.
ProgramRow launcher(std::vector<const char *> names, std::vector<ProgramOption> options, int operands = 0,
                    Grammar grammar = G::Options)
{
    ProgramRow r = row(std::move(names), K::Launcher);
    r.options = std::move(options);
    r.operands = operands;
    r.grammar = grammar;
    return r;
}

// Long forms only. Rows where help or version also has a letter, such as flock with -h and -V,
// write out their own entries instead.
const ProgramOption kHelp{0, "help"}, kVersion{0, "version"};

// Each push_back copies the row, so every field must be set before the push; a change to the local
// variable afterwards does not reach the table.
std::vector<ProgramRow> makeTable()
{
    std::vector<ProgramRow> t;

    // Shells. Those whose grammar the reader follows (rbash is bash with
    // some commands forbidden, which changes no word's reading); every
    // other shell Debian ships.
    ProgramRow shells = row({"sh", "dash", "bash", "rbash", "ash"}, K::Shell);
    // No options are listed for these shells, since this grammar covers letters, -o NAME and -c by
    // rules of its own rather than by entries in the row.
    shells.grammar = G::Shell;
    t.push_back(shells);
    ProgramRow others =
        row({"zsh", "zsh-static", "rzsh", "ksh", "ksh93", "rksh", "rksh93", "mksh", "mksh-static", "lksh", "pdksh",
             "oksh", "loksh", "yash", "posh", "csh", "bsd-csh", "tcsh", "fish", "sash", "rc", "es", "elvish", "xonsh",
             "nu", "hush"},
            K::OtherShell);
    others.grammar = G::Words;
    t.push_back(others);

    // Programs that hand their words or their input to a shell of their
    // own: a remote one, another user's, a terminal's, a scheduler's.
    ProgramRow runners = row({"su", "runuser", "sg", "newgrp", "ssh", "rsh", "slogin", "mosh", "watch", "script",
                              "parallel", "tmux", "screen", "xterm", "x-terminal-emulator", "at", "batch", "dtach"},
                             K::Runner);
    runners.grammar = G::Words;
    t.push_back(runners);
    // Programs that copy to and from other machines, where a remote file's
    // name is read by the remote shell.
    // perl opens the files its -n, -p or <> reads by a call that runs a
    // name ending in "|" as a command, and reads its program from its input.
    ProgramRow perl = row({"perl"}, K::Runner);
    perl.grammar = G::Words;
    // Given because the usual explanation for a Runner, that a shell reads its words, is not the
    // one that applies here.
    perl.why = "opens the files it reads by a call that runs a name ending in \"|\" as a command";
    t.push_back(perl);
    ProgramRow copiers = row({"scp", "rsync"}, K::RemoteCopy);
    copiers.grammar = G::Words;
    t.push_back(copiers);

    // Programs that read their operands as data, with options that may
    // start programs: a value must not be one of their options.
    ProgramRow mail = row({"mail", "mailx", "bsd-mailx"}, K::Tool);
    // Options that take an argument matter as much as the others: in "-s TEXT user" the text
    // belongs to -s and only "user" is an operand. A letter or name not listed here comes out of
    // parseOptionWord as unknown.
    mail.options = {{'a', "append", Req}, {'A', "attach", Req},  {'b', "bcc", Req},  {'c', "cc", Req},
                    {'r', "return-address", Req}, {'s', "subject", Req}, {'u', "user", Req}, {'d', "debug"},
                    {'E', "exist"}, {'e'}, {'I'}, {'i'}, {'n'}, {'N', "no-header"}, {'v', "verbose"}};
    t.push_back(mail);
    // Marks options whose argument is itself a command. The rows for tar and split share it.
    const E runs = E::ShellString;
    ProgramRow tar = row({"tar"}, K::Tool);
    // An entry holds one long name, so a second spelling gets its own entry with letter 0 ("diff"
    // and "compare"). Options with an optional argument are Attached: in "--checkpoint dir" the
    // word "dir" stays an operand, while "--checkpoint=10" carries its value. Marking them
    // Required would swallow the operand.
    tar.options = {
        {'A', "catenate"}, {'c', "create"}, {'d', "diff"}, {0, "compare"}, {0, "delete"}, {'r', "append"},
        {'t', "list"}, {'u', "update"}, {'x', "extract"}, {0, "get"}, {'z', "gzip"}, {0, "gunzip"},
        {'j', "bzip2"}, {'J', "xz"}, {0, "lzma"}, {0, "lzip"}, {0, "lzop"}, {0, "zstd"}, {'Z', "compress"},
        {'a', "auto-compress"}, {'v', "verbose"}, {'k', "keep-old-files"}, {0, "keep-newer-files"},
        {0, "overwrite"}, {0, "remove-files"}, {'m', "touch"}, {'p', "preserve-permissions"},
        {0, "same-permissions"}, {0, "no-same-permissions"}, {0, "numeric-owner"}, {0, "same-owner"},
        {0, "no-same-owner"}, {'P', "absolute-names"}, {'h', "dereference"}, {'O', "to-stdout"},
        {0, "totals"}, {0, "wildcards"}, {0, "no-wildcards"}, {0, "recursion"}, {0, "no-recursion"},
        {0, "one-file-system"}, {'S', "sparse"}, {'W', "verify"}, {0, "ignore-failed-read"},
        {'i', "ignore-zeros"}, {0, "null"}, {0, "exclude-vcs"}, {0, "acls"}, {0, "xattrs"}, {0, "selinux"},
        {0, "no-acls"}, {0, "no-xattrs"}, {'U', "unlink-first"}, {'s', "same-order"}, {'B', "read-full-records"},
        {'G', "incremental"}, {'M', "multi-volume"}, {'w', "interactive"}, {0, "show-transformed-names"},
        {0, "force-local"}, {0, "verbatim-files-from"}, {0, "full-time"}, {0, "utc"}, {'R', "block-number"},
        {'f', "file", Req}, {'C', "directory", Req}, {'b', "blocking-factor", Req}, {'T', "files-from", Req},
        {'X', "exclude-from", Req}, {'N', "newer", Req}, {0, "after-date", Req}, {0, "newer-mtime", Req},
        {'K', "starting-file", Req}, {'g', "listed-incremental", Req}, {'V', "label", Req},
        {'H', "format", Req}, {'L', "tape-length", Req}, {0, "exclude", Req}, {0, "transform", Req},
        {0, "xform", Req}, {0, "owner", Req}, {0, "group", Req}, {0, "mode", Req}, {0, "mtime", Req},
        {0, "sort", Req}, {0, "strip-components", Req}, {0, "warning", Req}, {0, "index-file", Req},
        {0, "checkpoint", A::Attached}, {0, "atime-preserve", A::Attached},
        {'I', "use-compress-program", Req, runs}, {'F', "info-script", Req, runs},
        {0, "new-volume-script", Req, runs}, {0, "to-command", Req, runs}, {0, "checkpoint-action", Req, runs},
        {0, "rsh-command", Req, runs}, {0, "rmt-command", Req, runs}, kHelp, kVersion};
    tar.oldStyle = true;
    t.push_back(tar);

    // split hands each piece to the command --filter names, through a shell.
    ProgramRow split = row({"split"}, K::Tool);
    // -d and --numeric-suffixes are separate entries because only the long form can carry a value.
    // Were they one Attached entry, "-dl5" would give "l5" to -d; as written, -d takes nothing and
    // -l gets "5". -x and --hex-suffixes are split for the same reason.
    split.options = {{'a', "suffix-length", Req},   {0, "additional-suffix", Req}, {'b', "bytes", Req},
                     {'C', "line-bytes", Req},      {'d'},                          {0, "numeric-suffixes", A::Attached},
                     {'x'},                         {0, "hex-suffixes", A::Attached}, {'e', "elide-empty-files"},
                     {'l', "lines", Req},           {'n', "number", Req},           {'t', "separator", Req},
                     {'u', "unbuffered"},           {0, "verbose"},                 {0, "filter", Req, runs},
                     kHelp,                         kVersion};
    t.push_back(split);

    // Programs that start the command written after their options.
    t.push_back(launcher({"env"},
                         {{'0', "null"},
                          {'i', "ignore-environment"},
                          {'u', "unset", Req},
                          {'C', "chdir", Req, E::Folder},
                          {'S', "split-string", Req, E::SplitString},
                          {'v', "debug"},
                          {0, "block-signal", A::Attached},
                          {0, "default-signal", A::Attached},
                          {0, "ignore-signal", A::Attached},
                          {0, "list-signal-handling"},
                          kHelp,
                          kVersion},
                         0, G::Env));
    // -I needs an argument and -i takes one only when attached, which moves the start of the
    // command: in "xargs -I {} rm {}" the word after the option is its argument, in "xargs -i rm
    // {}" it is already the program.
    t.push_back(launcher({"xargs"},
                         {{'0', "null"},
                          {'a', "arg-file", Req},
                          {'d', "delimiter", Req},
                          {'E', nullptr, Req},
                          {'e', "eof", A::Attached},
                          {'I', nullptr, Req, E::Replace},
                          {'i', "replace", A::Attached, E::Replace},
                          {'L', nullptr, Req},
                          {'l', "max-lines", A::Attached},
                          {'n', "max-args", Req},
                          {'P', "max-procs", Req},
                          {'s', "max-chars", Req},
                          {'o', "open-tty"},
                          {'p', "interactive"},
                          {'r', "no-run-if-empty"},
                          {'t', "verbose"},
                          {'x', "exit"},
                          {0, "process-slot-var", Req, E::Variable},
                          {0, "show-limits"},
                          kHelp,
                          kVersion}));
    // Only the options that come ahead of the starting points are listed. Tests and actions such
    // as -name or -exec are words of the expression and are left to the Find grammar.
    ProgramRow find = launcher({"find"}, {{'H'}, {'L'}, {'P'}, {'D', nullptr, Req}, {'O', nullptr, A::Attached}}, 0,
                               G::Find);
    t.push_back(find);
    // The one operand is the lock file. The -c that takes a command string is not in the list,
    // because it is written after that file, where the Flock grammar looks for it.
    t.push_back(launcher({"flock"},
                         {{'s', "shared"},
                          {'x', "exclusive"},
                          {'e'},
                          {'u', "unlock"},
                          {'n', "nonblock"},
                          {'w', "timeout", Req},
                          {'E', "conflict-exit-code", Req},
                          {'o', "close"},
                          {'F', "no-fork"},
                          {0, "verbose"},
                          {'h', "help"},
                          {'V', "version"}},
                         1, G::Flock));
    // The operand is the duration: in "timeout -k 5 10 make", -k takes "5", "10" is the operand
    // and "make" is the program.
    t.push_back(launcher({"timeout"},
                         {{'f', "foreground"},
                          {'k', "kill-after", Req},
                          {'p', "preserve-status"},
                          {'s', "signal", Req},
                          {'v', "verbose"},
                          kHelp,
                          kVersion},
                         1));
    // The old form "nice -5 make" cannot be matched through the list, as no entry has the letter
    // 5; parseOptionWord calls it unknown. That is why this row needs a grammar of its own.
    t.push_back(launcher({"nice"}, {{'n', "adjustment", Req}, kHelp, kVersion}, 0, G::Nice));
    t.push_back(launcher({"nohup"}, {kHelp, kVersion}));
    t.push_back(launcher({"stdbuf"}, {{'i', "input", Req}, {'o', "output", Req}, {'e', "error", Req}, kHelp, kVersion}));
    t.push_back(launcher({"setsid"}, {{'c', "ctty"}, {'f', "fork"}, {'w', "wait"}, {'h', "help"}, {'V', "version"}}));
    ProgramRow chroot = launcher({"chroot"}, {{0, "userspec", Req}, {0, "groups", Req}, {0, "skip-chdir"}, kHelp,
                                              kVersion},
                                 1);
    // "chroot /srv" with nothing after it still starts a program, a shell, so a missing command
    // must not be read as nothing being run.
    chroot.defaultShell = true;
    chroot.folderOperand = true;
    t.push_back(chroot);
    // With -p, -P or -u the words that follow are further ids, as in "ionice -p 12 34", so no
    // program is to be looked for among them.
    t.push_back(launcher({"ionice"},
                         {{'c', "class", Req},
                          {'n', "classdata", Req},
                          {'p', "pid", Req, E::NoCommand},
                          {'P', "pgid", Req, E::NoCommand},
                          {'u', "uid", Req, E::NoCommand},
                          {'t', "ignore"},
                          {'h', "help"},
                          {'V', "version"}}));
    // Neither -c nor -p takes an argument here, as the CPU list or mask is the row's one operand.
    // "taskset -c 0-3 make" has the operand "0-3" and the program "make"; in "taskset -p 3 700"
    // the word in the program's place is a process id, hence NoCommand.
    t.push_back(launcher({"taskset"},
                         {{'a', "all-tasks"}, {'p', "pid", A::None, E::NoCommand}, {'c', "cpu-list"}, {'h', "help"},
                          {'V', "version"}},
                         1));
    // The operand is the priority, as in "chrt -f 10 make". The scheduling times -T, -P and -D
    // carry their own arguments and do not count as operands.
    t.push_back(launcher({"chrt"},
                         {{'b', "batch"},
                          {'d', "deadline"},
                          {'f', "fifo"},
                          {'i', "idle"},
                          {'o', "other"},
                          {'r', "rr"},
                          {'R', "reset-on-fork"},
                          {'T', "sched-runtime", Req},
                          {'P', "sched-period", Req},
                          {'D', "sched-deadline", Req},
                          {'a', "all-tasks"},
                          {'m', "max", A::None, E::NoCommand},
                          {'p', "pid", A::None, E::NoCommand},
                          {'v', "verbose"},
                          {'h', "help"},
                          {'V', "version"}},
                         1));
    // Several options change what the remaining words mean: -e makes them files, -l asks about the
    // command, and -s and -i hand them to a shell. -E and --preserve-env are kept apart so that in
    // "-Eu root" the letter u is still read as an option and takes "root".
    ProgramRow sudo = launcher({"sudo"},
                               {{'A', "askpass"},
                                {'b', "background"},
                                {'B', "bell"},
                                {'C', "close-from", Req},
                                {'D', "chdir", Req, E::Folder},
                                {'E'},
                                {0, "preserve-env", A::Attached},
                                {'e', "edit", A::None, E::NoCommand},
                                {'g', "group", Req},
                                {'H', "set-home"},
                                {'h', "help"},
                                {0, "host", Req},
                                {'i', "login", A::None, E::ShellRun},
                                {'K', "remove-timestamp"},
                                {'k', "reset-timestamp"},
                                {'l', "list", A::None, E::Describe},
                                {'n', "non-interactive"},
                                {'P', "preserve-groups"},
                                {'p', "prompt", Req},
                                {'R', "chroot", Req, E::Folder},
                                {'r', "role", Req},
                                {'S', "stdin"},
                                {'s', "shell", A::None, E::ShellRun},
                                {'t', "type", Req},
                                {'T', "command-timeout", Req},
                                {'U', "other-user", Req},
                                {'u', "user", Req},
                                {'V', "version"},
                                {'v', "validate"}});
    // In "sudo LANG=C make" the first word after the options is an assignment, and the program is
    // the word after it.
    sudo.assignments = true;
    t.push_back(sudo);
    t.push_back(launcher({"doas"}, {{'C', nullptr, Req, E::NoCommand}, {'L', nullptr, A::None, E::NoCommand}, {'n'},
                                    {'s', nullptr, A::None, E::ShellRun}, {'u', nullptr, Req}}));
    ProgramRow time = launcher({"time"},
                               {{'p', "portability"},
                                {'f', "format", Req},
                                {'o', "output", Req},
                                {'a', "append"},
                                {'v', "verbose"},
                                {'q', "quiet"},
                                kHelp,
                                {'V', "version"}});
    // Lets "time eval ..." find the row of eval. The row itself is not marked builtin, so a path
    // such as /usr/bin/time finds it too.
    time.keepsBuiltins = true;
    t.push_back(time);
    // No options and no operands: what follows the name is the applet, which the Busybox grammar
    // reads.
    ProgramRow busybox = launcher({"busybox"}, {}, 0, G::Busybox);
    t.push_back(busybox);

    // The shell's own launchers: the command they run may be a builtin.
    ProgramRow command = launcher({"command"}, {{'p'}, {'v', nullptr, A::None, E::Describe},
                                                {'V', nullptr, A::None, E::Describe}});
    // -a takes the name the program is given, so in "exec -a label prog" the program is "prog",
    // not "label".
    ProgramRow exec = launcher({"exec"}, {{'a', nullptr, Req}, {'c'}, {'l'}});
    ProgramRow builtinCmd = launcher({"builtin"}, {});
    // The loop goes over pointers so that both flags are set on the rows themselves before each is
    // copied into the table. The first flag limits where these names are found, the second widens
    // what may follow them.
    for (ProgramRow *r : {&command, &exec, &builtinCmd}) {
        r->builtin = true;
        r->keepsBuiltins = true;
        t.push_back(*r);
    }

    // Programs that read their words as data and start nothing.
    ProgramRow data =
        row({"rm",       "mkdir",     "rmdir",    "touch",    "chmod",
             "chown",    "chgrp",     "cat",       "tac",      "head",      "tail",     "wc",
             "uniq",     "cut",       "paste",     "tr",       "stat",      "basename", "dirname",
             "realpath", "readlink",  "ls",        "du",       "df",        "date",     "md5sum",   "sha1sum",
             "sha224sum", "sha256sum", "sha384sum", "sha512sum", "b2sum",   "cksum",    "cmp",      "diff",
             "comm",     "file",      "gzip",      "gunzip",   "zcat",      "bzip2",    "bunzip2",  "bzcat",
             "xz",       "unxz",      "xzcat",     "grep",     "egrep",     "fgrep",    "iconv",
             "base64",   "truncate",  "mktemp",    "sleep",    "id",        "whoami",   "hostname", "uname",
             "logger",   "numfmt",    "seq",       "sync",     "od",       "fold",
             "fmt",      "nl",        "expand",    "unexpand", "shuf",      "join",     "tsort",    "pr",
             "mkfifo",   "shred",     "unzip",    "zipinfo",   "sum",      "yes",      "nproc",
             "printenv", "tty",       "users",     "who",      "groups",    "unlink",
             "true",     "false",     "echo",      "pwd"},
            K::Data);
    // Options are not looked at under this grammar, so "-rf" counts as an operand like any other.
    // A program with even one option that starts another, as split has in --filter, therefore
    // needs a Tool row and not a place in this list.
    data.grammar = G::Words;
    t.push_back(data);
    // Of those, the ones that write (copy, link) files their words name:
    // a file the line runs that one of them wrote could be anything.
    ProgramRow writers = row({"cp", "mv", "ln", "link", "tee", "dd"}, K::Data);
    writers.grammar = G::Words;
    writers.writes = true;
    t.push_back(writers);

    // Builtins of dash and bash.
    t.push_back(builtin({":", "exit", "return", "shift", "break", "continue", "umask", "times", "type", "help", "kill",
                         "dirs", "popd", "suspend", "logout"},
                        K::Data));
    ProgramRow folders = builtin({"cd", "chdir", "pushd"}, K::Data);
    folders.folderOperand = true;
    t.push_back(folders);
    t.push_back(builtin({"eval"}, K::Eval));
    t.push_back(builtin({"trap"}, K::Trap));
    // printf and test are programs too, read the same way.
    for (ProgramRow r : {builtin({"printf"}, K::Printf), builtin({"test", "["}, K::Test)}) {
        // Undoes the flag builtin() has set and keeps the Words grammar. Otherwise
        // "/usr/bin/printf" or "env printf" would find no row, since findProgram skips builtin
        // rows in both cases.
        r.builtin = false;
        t.push_back(r);
    }
    t.push_back(builtin({"export", "readonly"}, K::Assigner));
    ProgramRow read = builtin({"read"}, K::Reader);
    // Without this the list below would have no use, and in "read -p Name: answer" the prompt
    // could not be told from the variable "answer".
    read.grammar = G::Options;
    read.options = {{'a', nullptr, Req, E::Variable},
                    {'d', nullptr, Req},
                    {'i', nullptr, Req},
                    {'n', nullptr, Req},
                    {'N', nullptr, Req},
                    {'p', nullptr, Req},
                    {'t', nullptr, Req},
                    {'u', nullptr, Req},
                    {'e'},
                    {'r'},
                    {'s'}};
    t.push_back(read);
    ProgramRow mapfile = builtin({"mapfile", "readarray"}, K::Reader);
    mapfile.grammar = G::Options;
    // -C is the entry to keep exact: its argument is a command that bash evaluates as lines are
    // read, not a count or a separator like the arguments of its neighbours.
    mapfile.options = {{'d', nullptr, Req},
                       {'n', nullptr, Req},
                       {'O', nullptr, Req},
                       {'s', nullptr, Req},
                       {'t'},
                       {'u', nullptr, Req},
                       {'C', nullptr, Req, E::ShellString},
                       {'c', nullptr, Req}};
    t.push_back(mapfile);
    ProgramRow getopts = builtin({"getopts"}, K::Reader);
    // In "getopts ab: opt" the first word is the string of option letters, and the variable that
    // is written is "opt".
    getopts.operands = 1;
    t.push_back(getopts);
    // Builtins that read a word as code, as a variable's name (whose
    // subscript bash evaluates as arithmetic), as arithmetic, keep it for
    // later, or change how later words are read.
    t.push_back(builtin({".", "source", "alias", "unalias", "bind", "caller", "compgen", "complete", "compopt",
                         "coproc", "declare", "typeset", "local", "enable", "fc", "hash", "history", "jobs", "fg",
                         "bg", "disown", "let", "set", "shopt", "ulimit", "unset", "wait", "[["},
                        K::CodeBuiltin));
    return t;
}

} // namespace

// Returns a reference to the one table. Pointers to its rows and options may be kept, because
// nothing adds to it or reorders it after it is built.
const std::vector<ProgramRow> &programTable()
{
    // Built at the first call, and C++ lets just one thread do so while others wait.
    static const std::vector<ProgramRow> table = makeTable();
    return table;
}

// Goes through the rows in order and returns the first with an exactly equal, case-sensitive name.
// A name put in two rows would be answered by the earlier one that is not skipped.
const ProgramRow *findProgram(const QString &name, bool path, bool builtins)
{
    for (const ProgramRow &r : programTable()) {
        // A builtin exists only inside a shell. "cd" on a shell line finds its row, but "/bin/cd"
        // or "env cd" must not, because there a program of that name would be started.
        if (r.builtin && (path || !builtins))
            continue;
        for (const char *n : r.names)
            if (name == QLatin1String(n))
                return &r;
    }
    return nullptr;
}

// The word is expected to begin with a dash, which is not checked: the short form starts at the
// second character, so a bare "cf" would lose its c. A lone "-" gives an empty result with
// `unknown` unset. The row must outlive the result, which holds pointers into its option list.
ParsedOptions parseOptionWord(const ProgramRow &row, const QString &word)
{
    ParsedOptions out;
    if (word.startsWith(QLatin1String("--"))) {
        // The first "=" ends the name, so a value may hold more of them. In "--file=a=b" it is at
        // 6, the name is the 4 characters from 2, "file", and the value is "a=b".
        const qsizetype eq = word.indexOf(QLatin1Char('='));
        const QString name = word.mid(2, eq < 0 ? -1 : eq - 2);
        const ProgramOption *match = nullptr;
        int starts = 0;
        for (const ProgramOption &o : row.options) {
            // Every name starts with the empty string, so an empty one is kept from matching. As a
            // result "--" alone is reported as unknown here, not as the end of the options.
            if (!o.name || name.isEmpty())
                continue;
            if (name == QLatin1String(o.name)) {
                match = &o;
                // A whole name wins over longer ones that start with it. For tar's "--exclude",
                // "exclude-vcs" and "exclude-from" have already raised the count to 2; setting it
                // to 1 and leaving the loop makes the exact entry the answer.
                starts = 1;
                break;
            }
            if (QLatin1String(o.name).startsWith(name)) {
                match = &o;
                ++starts;
            }
        }
        // A count above 1 is an ambiguous start: tar's "--new" fits newer, newer-mtime and
        // new-volume-script, and choosing one could miss that the last runs a program. A value
        // given to an option that takes none, as in "--verbose=1", is refused as well.
        if (!match || starts != 1 || (eq >= 0 && match->arg == A::None)) {
            out.unknown = true;
            return out;
        }
        out.options.push_back(match);
        if (eq >= 0) {
            out.attached = word.mid(eq + 1);
            // Kept apart from the text because "--file=" has an argument that is empty, which is
            // not the same as having none.
            out.hasAttached = true;
        }
        // An Attached option without "=" simply goes without its argument, so the next word is not
        // claimed for it.
        out.needsArgument = eq < 0 && match->arg == A::Required;
        return out;
    }
    // Reads letters until one takes an argument. For tar, "-czfa.tar" gives c, z and f with
    // "a.tar" attached, while "-czf" gives the same three and asks for the next word.
    for (qsizetype k = 1; k < word.size(); ++k) {
        const ProgramOption *match = nullptr;
        for (const ProgramOption &o : row.options)
            if (o.letter && word[k] == QLatin1Char(o.letter))
                match = &o;
        // Letters matched before the unknown one stay in the result, so `unknown` has to be tested
        // before the options are relied on.
        if (!match) {
            out.unknown = true;
            return out;
        }
        out.options.push_back(match);
        if (match->arg == A::None)
            continue;
        if (k + 1 < word.size()) {
            out.attached = word.mid(k + 1);
            out.hasAttached = true;
        } else {
            // Reached when the letter is the last of the word: tar's "-f" claims the next word,
            // xargs' "-i" does not.
            out.needsArgument = match->arg == A::Required;
        }
        // What follows a letter with an argument is that argument and must not be read as more
        // letters: in xargs' "-I{}" the braces are no options.
        break;
    }
    return out;
}

} // namespace corvane
