/*
 * Renders one drawing callback into a separate transparent pixmap per requested size and collects
 * the results in one icon.
 */
#include "common/DrawnIcon.h"

#include <QPainter>
#include <QPixmap>

namespace corvane {

QIcon drawnIcon(const std::function<void(QPainter &)> &draw, std::initializer_list<int> sizes)
{
    QIcon icon;
    for (int size : sizes) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 16.0, size / 16.0);
        draw(p);
        // Painting has to end before the pixmap is shared with the icon.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

} // namespace corvane
