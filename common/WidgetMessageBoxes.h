// Message boxes as real windows, for programs that have a display.
#pragma once

#include "core/MessageBoxes.h"

class QWidget;

namespace corvane {

class WidgetMessageBoxes : public MessageBoxes {
public:
    explicit WidgetMessageBoxes(QWidget *parent = nullptr) : parent_(parent) {}
    BoxAnswer show(const BoxRequest &request) override;

private:
    QWidget *parent_;
};

} // namespace corvane
