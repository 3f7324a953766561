/*
 * Lists the instrument's time-series channel names as checkable items behind a case-insensitive
 * filter proxy, with those already selected ticked. A click on a row maps the filtered index back
 * to the source item and reports its name and check state to the instrument's GUI members.
 */
#include "widgets/select_channel_widget.h"

#include "widgets/form_loader.h"
#include "instruments/instrument_gui_members.h"

#include <QLineEdit>
#include <QListView>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include <algorithm>

namespace selkora {

SelectChannelWidget::SelectChannelWidget(Instrument& instrument, QWidget* parent)
    : GenericWidget(instrument, "select_channel_widget", parent),
      search_(form_control<QLineEdit>(this, "variables_search")),
      list_(form_control<QListView>(this, "list_variables")), model_(new QStandardItemModel(this)),
      filter_(new QSortFilterProxyModel(this)) {
    filter_->setSourceModel(model_);
    filter_->setFilterCaseSensitivity(Qt::CaseInsensitive);
    list_->setModel(filter_);
    // The search text is used as a regular expression, so "^ch1" keeps only the names that start
    // with ch1.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        filter_->setFilterRegularExpression(
            QRegularExpression(text, QRegularExpression::CaseInsensitiveOption));
    });
    connect(list_, &QListView::clicked, this, &SelectChannelWidget::update);
}

void SelectChannelWidget::setup() {
    model_->clear();
    if (const InstrumentGuiMembers* members = gui_members(instrument_)) {
        // With no stored selection, nothing starts ticked.
        const auto selected = members->widget_active_timeseries_variables_selected.value_or(
            std::vector<std::string>{});
        for (const std::string& name : members->widget_active_timeseries_variables_names) {
            auto* item = new QStandardItem(QString::fromStdString(name));
            item->setCheckable(true);
            item->setEnabled(true);
            const bool ticked = std::find(selected.begin(), selected.end(), name) != selected.end();
            item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
            model_->appendRow(item);
        }
    }
    // Clearing the search also resets the filter through textChanged, so every rebuilt row is
    // visible.
    search_->clear();
}

void SelectChannelWidget::update(const QModelIndex& index) {
    InstrumentGuiMembers* members = gui_members(instrument_);
    // The proxy index must be mapped to the source model because filtered row numbers differ from
    // model rows.
    const QStandardItem* item = model_->itemFromIndex(filter_->mapToSource(index));
    if (!members || !item)
        return;
    members->update_active_timeseries_variables(item->text().toStdString(),
                                                item->checkState() == Qt::Checked);
}

} // namespace selkora
