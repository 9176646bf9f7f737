// Small builders of script records for the script editor's tests.
#pragma once

#include "manager/app/ManagerState.h"

#include <QStringList>
#include <initializer_list>
#include <utility>

namespace corvtest {

inline corvane::UserDefinedModuleRecord userModule(const QString &name)
{
    corvane::UserDefinedModuleRecord m;
    m.Name = name;
    return m;
}

// Each pair is a parameter's position and its value. Positions left out keep the record's default,
// and a position must lie within Params.
inline corvane::ScriptCommandRecord line(const QString &name,
                                         std::initializer_list<std::pair<int, QString>> params = {})
{
    corvane::ScriptCommandRecord r;
    r.ModuleName = name;
    for (const auto &[k, v] : params)
        r.Params[size_t(k)] = v;
    return r;
}

// Lines count from 1, so a new record's Commands must already hold its unused slot 0. The first
// pushed line then becomes Commands[1].
inline corvane::DirwatcherRecord makeScript(std::initializer_list<corvane::ScriptCommandRecord> lines)
{
    corvane::DirwatcherRecord dw;
    for (const corvane::ScriptCommandRecord &l : lines)
        dw.Commands.push_back(l);
    // Set by hand, because readers such as names() go by this count and not by the container's
    // size.
    dw.CommandCount = int(lines.size());
    return dw;
}

// The names of lines 1..CommandCount.
inline QStringList names(const corvane::DirwatcherRecord &dw)
{
    QStringList out;
    for (int i = 1; i <= dw.CommandCount; ++i)
        out << dw.Commands[size_t(i)].ModuleName;
    return out;
}

} // namespace corvtest
