// Reading a desktop entry's Exec line the way a desktop's launcher does, so
// that tests see the arguments the program would be started with.
#pragma once

#include <QString>
#include <QStringList>

namespace corvtest {

// The arguments of the Exec key of `entryText`, undone as the Desktop Entry
// Specification orders: the escapes of a string value first ("\\", "\s",
// ...), then the quoting of each argument (inside double quotes a backslash
// keeps the next '"', '`', '$' or '\'), then "%%" becomes "%". Empty when
// there is no Exec key or its quoting is broken.
QStringList desktopExecArguments(const QString &entryText);

} // namespace corvtest
