#include "plugins/framework/VariableFields.h"

namespace corvane::plugin {

std::vector<FormField> variableFields(const VariableFieldNames &names, int checkParam, int numberParam,
                                      int scopeParam)
{
    QStringList numbers;
    for (int i = 1; i <= 15; ++i)
        numbers << QString::number(i);
    return {
        FormField::check(names.check, names.checkLabel, checkParam),
        FormField::choice(names.number, names.frame, numberParam, numbers, FormField::Store::Text),
        FormField::options(names.scope, names.frame, scopeParam, {QStringLiteral("Local"), QStringLiteral("Global")}),
    };
}

QString scopeToForm(const QString &stored)
{
    return stored == QLatin1String("GLOBAL") ? QStringLiteral("1") : QStringLiteral("0");
}

QString scopeFromForm(const QString &index)
{
    return index == QLatin1String("1") ? QStringLiteral("GLOBAL") : QStringLiteral("LOCAL");
}

} // namespace corvane::plugin
