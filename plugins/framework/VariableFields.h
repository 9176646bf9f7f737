// The controls of a setup dialog that put a command's result into a script
// variable: a check box, the variable number 1..15 and Local/Global option
// buttons, the last two enabled only while the box is ticked. The options
// hold their button's index in the form; the command stores the scope as
// "LOCAL" or "GLOBAL".
#pragma once

#include "plugins/framework/SetupForm.h"

namespace corvane::plugin {

struct VariableFieldNames {
    QString check, checkLabel, number, scope, frame;
};

// Adds the three fields and their rules to spec; with numberRequired a
// ticked box needs a chosen number at OK.
void addVariableFields(FormSpec &spec, const VariableFieldNames &names, int checkParam, int numberParam,
                       int scopeParam, bool numberRequired = false);

// "GLOBAL" (exactly) is the Global button, anything else Local.
QString scopeToForm(const QString &stored);
QString scopeFromForm(const QString &index);

} // namespace corvane::plugin
