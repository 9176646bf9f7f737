/*
 * Builds the boxes for a ConstantsDialog of either scope and keeps them in step with it. Typing
 * goes to the model at once through textEdited, while changes the model makes itself, by browsing
 * or clearing, come back through refresh. OK therefore has nothing to collect and uses the base
 * class's okAction.
 */
#include "manager/dirwatcher/ConstantsWindow.h"

#include "manager/app/BoxChecks.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace corv {

ConstantsWindow::ConstantsWindow(ConstantsDialog &model, QWidget *parent) : ModelDialog(model, parent, true)
{
    setWindowTitle(model.caption());
    auto *top = new QVBoxLayout(this);
    auto *frame = new QGroupBox(model.frameCaption(), this);
    auto *grid = new QGridLayout(frame);
    auto *checks = new BoxChecks(this);
    // Constants 1 to 8 in the left column, 9 to 15 in the right one.
    for (int k = 0; k < ConstantsDialog::kCount; ++k) {
        // Box k = 7 lands in row 7, column 0; k = 8 starts the right side at row 0, column 3; k =
        // 14 ends it at row 6. That leaves row 7 on the right free for the preset.
        const int row = k < 8 ? k : k - 8;
        const int col = k < 8 ? 0 : 3;
        grid->addWidget(new QLabel(QStringLiteral("Constant-%1 :").arg(k + 1), frame), row, col);
        auto *box = new QLineEdit(frame);
        box->setObjectName(QStringLiteral("txtConstant(%1)").arg(k));
        grid->addWidget(box, row, col + 1);
        auto *browse = new QToolButton(frame);
        browse->setObjectName(QStringLiteral("cmdBrowseConstant(%1)").arg(k));
        browse->setText(QStringLiteral("..."));
        browse->setToolTip(QStringLiteral("browse to select"));
        grid->addWidget(browse, row, col + 2);
        txtConstant[size_t(k)] = box;
        cmdBrowseConstant[size_t(k)] = browse;
        checks->add(box);
        // textEdited fires for the user's typing but not for setText, so refresh does not write
        // back into the model.
        connect(box, &QLineEdit::textEdited, this, [this, k](const QString &t) { this->model().setConstant(k, t); });
        connect(browse, &QToolButton::clicked, this, [this, k] {
            this->model().browse(k, this);
            refresh();
        });
    }
    grid->addWidget(new QLabel(model.presetLabel(), frame), 7, 3);
    txtPreset = new QLineEdit(model.preset(), frame);
    txtPreset->setObjectName(model.scope == ConstantsScope::Local ? QStringLiteral("txtInitialLocals")
                                                                  : QStringLiteral("txtInitialGlobalValue"));
    // Spans two columns because the preset has no browse button.
    grid->addWidget(txtPreset, 7, 4, 1, 2);
    checks->add(txtPreset);
    connect(txtPreset, &QLineEdit::textEdited, this, [this](const QString &t) { this->model().setPreset(t); });
    top->addWidget(frame);

    auto *row = new QHBoxLayout;
    top->addLayout(row);
    // row is a QHBoxLayout, so addOkCancel puts the buttons directly into it; the
    // indexOf(buttons.cancel) below relies on that to set Clear All between Ok and Cancel.
    buttons = addOkCancel(this, row, QStringLiteral("cmdOk"), QStringLiteral("save local constants"),
                          QStringLiteral("cancel"));
    cmdClearAll = new QPushButton(QStringLiteral("Clear &All"), this);
    cmdClearAll->setObjectName(QStringLiteral("cmdClearAll"));
    cmdClearAll->setToolTip(QStringLiteral("clear all constants"));
    cmdClearAll->setAutoDefault(false);
    row->insertWidget(row->indexOf(buttons.cancel), cmdClearAll);
    connect(cmdClearAll, &QPushButton::clicked, this, [this] {
        this->model().clearAll();
        refresh();
    });
    setMinimumWidth(twipsToPixels(9495));
    refresh();
    txtConstant[0]->setFocus();
}

void ConstantsWindow::refresh()
{
    // setText moves the cursor to the end and clears the undo history, so boxes that already agree
    // are left alone.
    for (int k = 0; k < ConstantsDialog::kCount; ++k)
        if (txtConstant[size_t(k)]->text() != model().constants()[size_t(k)])
            txtConstant[size_t(k)]->setText(model().constants()[size_t(k)]);
}

} // namespace corv
