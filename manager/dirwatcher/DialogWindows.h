// The small modal dialogs of the Dirwatcher tab as windows: a common frame
// over a dialog model (OK, Cancel, Escape and the close box) and the runner
// that shows each model in its window.
#pragma once

#include "manager/dirwatcher/DirwatcherActions.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

namespace corv {

// A fixed-size dialog over `Model`: Escape and the close box cancel the
// model; `accept` runs OK, closes once the model says so and beeps when
// the model refused for a missing input.
template <class Model>
class ModelDialog : public QDialog {
public:
    ModelDialog(Model &model, QWidget *parent, bool closeBox) : QDialog(parent), model_(model)
    {
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                       | (closeBox ? Qt::WindowCloseButtonHint : Qt::WindowType(0)));
        setSizeGripEnabled(false);
    }
    Model &model() { return model_; }

    void accept() override
    {
        const int beepsBefore = beepsOf(model_);
        okAction();
        if (beepsOf(model_) != beepsBefore)
            QApplication::beep();
        if (model_.closed)
            QDialog::accept();
        else
            afterRefusal();
    }
    void reject() override
    {
        model_.cancel();
        QDialog::reject();
    }

protected:
    virtual void okAction() { model_.ok(); }
    // The dialog stayed open: show the model again.
    virtual void afterRefusal() {}

private:
    template <class M>
    static int beepsOf(const M &m)
    {
        if constexpr (requires { m.beeps; })
            return m.beeps;
        else
            return 0;
    }
    Model &model_;
};

// A dialog around one text box that holds the model's `Field`: OK reads
// the box into the model; a refusal shows the model's text again with the
// focus in the box.
template <class Model, QString Model::*Field>
class OneBoxDialog : public ModelDialog<Model> {
public:
    using ModelDialog<Model>::ModelDialog;

protected:
    QLineEdit *box_ = nullptr;
    void okAction() override
    {
        this->model().*Field = box_->text();
        this->model().ok();
    }
    void afterRefusal() override
    {
        box_->setText(this->model().*Field);
        box_->setFocus();
    }
};

// The "&Ok" and "&Cancel" buttons along the bottom; OK is the default
// button (Enter), Cancel answers Escape.
struct OkCancel {
    QPushButton *ok = nullptr;
    QPushButton *cancel = nullptr;
};
OkCancel addOkCancel(QDialog *dialog, QBoxLayout *layout, const QString &okName, const QString &okTip,
                     const QString &cancelTip);

// Shows each dialog in its window, modal over `parent`.
class WidgetDialogRunner : public DirwatcherDialogRunner {
public:
    explicit WidgetDialogRunner(QWidget *parent) : parent_(parent) {}
    void run(NameDialog &dialog) override;
    void run(RenameDialog &dialog) override;
    void run(OrganizeDialog &dialog) override;
    void run(IntervalDialog &dialog) override;
    void run(CalendarDialog &dialog) override;
    void run(RunDaysDialog &dialog) override;
    void run(ConstantsDialog &dialog) override;

private:
    QWidget *parent_;
};

} // namespace corv
