#pragma once
// The base of the form dialogs with a Run button (the Corvex tools): the form
// "dialog_<short name>.ui" with a `button_box`, a Run button that calls start(), and the check
// that every line edit is filled.
#include "instruments/instrument.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <string>

class QPushButton;

namespace selkora {

class GenericDialog : public QDialog {
    Q_OBJECT
public:
    // Loads "dialog_" + short name less "_dialog" + ".ui"; window-modal when the parent is the
    // active window.
    GenericDialog(const std::string& short_name, QWidget* parent = nullptr);

    void disable_run_button(const QString& text = "Processing ...");
    void enable_run_button();
    // Every "le_" line edit not named in `ignore` holds text; at the first empty one the
    // instrument's warning is raised and the answer is false.
    bool check_fields_passed(const QStringList& ignore = {});

    QPushButton* run_button() const { return run_button_; }

public slots:
    virtual void start() = 0;

protected:
    // Set by each subclass before start() can run.
    Instrument* instrument_ = nullptr;

private:
    QPushButton* run_button_;
};

} // namespace selkora
