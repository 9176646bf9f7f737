// Pictures the programs draw themselves (tree and toolbar icons): one
// drawing on a 16-unit grid, made crisp at each size a view asks for.
#pragma once

#include <QIcon>
#include <functional>
#include <initializer_list>

class QPainter;

namespace corvane {

QIcon drawnIcon(const std::function<void(QPainter &)> &draw, std::initializer_list<int> sizes = {16, 32});

} // namespace corvane
