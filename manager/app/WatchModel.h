// A window that refreshes itself when a model tells of a change. The
// listener holds the window weakly: a window closed and deleted before the
// model is simply skipped.
#pragma once

#include "manager/app/Listeners.h"

#include <QPointer>

namespace corv {

template <class Window>
void watchModel(Listeners &changes, Window *window)
{
    changes.add([w = QPointer<Window>(window)] {
        if (w)
            w->refresh();
    });
}

} // namespace corv
