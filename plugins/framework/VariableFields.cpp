/*
 * Adds the form fields for a script variable and translates its scope between the stored word and
 * the option index the form holds.
 */
#include "plugins/framework/VariableFields.h"

namespace corvane::plugin {

void addVariableFields(FormSpec &spec, const VariableFieldNames &names, int checkParam, int numberParam,
                       int scopeParam, bool numberRequired)
{
    spec.fields.push_back(FormField::check(names.check, names.checkLabel, checkParam));
    spec.fields.push_back(FormField::variableNumber(names.number, names.frame, numberParam));
    // The order of these labels fixes the indexes, Local 0 and Global 1, that both scope functions
    // below rely on.
    spec.fields.push_back(FormField::options(names.scope, names.frame, scopeParam,
                                             {QStringLiteral("Local"), QStringLiteral("Global")}));
    spec.rules.push_back(FormRule::enableWhen({names.number, names.scope}, names.check));
    if (numberRequired)
        spec.rules.push_back(FormRule::requireWhen({names.number}, names.check));
}

QString scopeToForm(const QString &stored)
{
    // Case matters: a stored "global" shows as Local, and scopeFromForm then turns that "0" into
    // "LOCAL".
    return stored == QLatin1String("GLOBAL") ? QStringLiteral("1") : QStringLiteral("0");
}

QString scopeFromForm(const QString &index)
{
    return index == QLatin1String("1") ? QStringLiteral("GLOBAL") : QStringLiteral("LOCAL");
}

} // namespace corvane::plugin
