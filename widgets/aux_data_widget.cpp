/*
 * Shows an instrument's auxiliary values as label rows in a form loaded from "aux_data_widget".
 * setup rebuilds one name/value row for each name in the instrument's GUI members. Each
 * new_aux_data signal writes the values into the rows by position, colouring the alarm words red.
 */
#include "widgets/aux_data_widget.h"

#include "widgets/form_loader.h"
#include "instruments/instrument_gui_members.h"

#include <QFormLayout>
#include <QLabel>

namespace selkora {

AuxDataWidget::AuxDataWidget(Instrument& instrument, QWidget* parent)
    : GenericWidget(instrument, "aux_data_widget", parent),
      layout_(form_control<QFormLayout>(this, "group_box_aux_data_layout")) {
    connect(&instrument.signal(), &InstrumentSignals::new_aux_data, this,
            &AuxDataWidget::on_new_aux_data);
}

void AuxDataWidget::setup() {
    // QFormLayout::removeRow deletes the row's widgets, so the label vectors are cleared
    // afterwards; otherwise they would keep pointers to deleted labels.
    while (layout_->rowCount() > 0)
        layout_->removeRow(0);
    names_.clear();
    values_.clear();
    const InstrumentGuiMembers* members = gui_members(instrument_);
    if (!members)
        return;
    for (const std::string& name : members->widget_aux_data_variable_names) {
        names_.push_back(new QLabel(QString::fromStdString(name)));
        values_.push_back(new QLabel("?"));
        layout_->addRow(names_.back(), values_.back());
    }
}

void AuxDataWidget::on_new_aux_data(const List& data) {
    // Matched by position: extra values are ignored, and rows without a value keep their previous
    // text.
    for (std::size_t i = 0; i < data.size() && i < values_.size(); ++i) {
        const std::string text = data[i].to_text();
        values_[i]->setText(QString::fromStdString(text));
        // Only these exact upper-case texts turn red; any other value clears the colour left by an
        // earlier alarm.
        const bool alarming = text == "CRITICAL" || text == "ERROR" || text == "WARNING";
        values_[i]->setStyleSheet(alarming ? "color: #e0463e;" : "");
    }
}

} // namespace selkora
