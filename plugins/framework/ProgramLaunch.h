// Starting another program from a script command, with wait, time-out and
// termination: the shared worker and setup form of the Shell and
// ProcessStart commands, which differ only in how the line becomes a
// program with arguments and in their texts.
//
// Parameters: 1 command line, 2 window style ("Normal", "Hide", "Maximize",
// "Minimize"), 3 time-out in seconds ("0": none), 4 error after a time-out
// that ended the program, 5 wait for the end, 6 end the program at the
// time-out (check boxes "1"/"0").
#pragma once

#include "plugins/framework/SetupForm.h"

namespace corvane::plugin {

struct LaunchTexts {
    bool throughShell = false; // /bin/sh -c line, else the line split into words
    QString running;           // "Running shell-command [%1]"
    QString failed;            // "ERROR_SHELL: Running shell-command [%1] [%2]"
    QString ended;             // "WARNING_SHELL: Shell-command [%1] ended with exit code %2"
};

void runProgram(Work &w, const LaunchTexts &texts);

struct LaunchFormTexts {
    QString formName, title, frame;
    QString commandBox, commandLabel;
    QString waitLabel, trapLabel, terminateLabel, terminateBox;
};
FormSpec launchForm(const LaunchFormTexts &texts);

// Setup over launchForm: a window style that is none of the four texts
// opens as "Normal", an empty time-out as "0".
std::optional<QStringList> runLaunchSetup(const FormSpec &spec, const SetupContext &context, QStringList data);

} // namespace corvane::plugin
