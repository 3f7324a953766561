/*
 * Fills a two-column tree from the instrument's metadata keys in setup(), then overwrites the
 * value column as metadata arrives. Data is matched to rows by position: entry i goes to top-level
 * row i, and its child values go to that row's children in order. clear() zeroes both the shown
 * values and the instrument's frame counters.
 */
#include "widgets/metadata_widget.h"

#include "widgets/form_loader.h"
#include "instruments/instrument_gui_members.h"

#include <QTreeWidget>

namespace selkora {

MetadataWidget::MetadataWidget(Instrument& instrument, QWidget* parent)
    : GenericWidget(instrument, "metadata_widget", parent),
      tree_(form_control<QTreeWidget>(this, "tree_widget_metadata")) {
    connect(&instrument.signal(), &InstrumentSignals::new_meta_data, this,
            &MetadataWidget::on_new_meta_data);
}

void MetadataWidget::setup() {
    tree_->clear();
    // Without GUI members the tree stays empty, and on_new_meta_data finds no rows to write.
    if (const InstrumentGuiMembers* members = gui_members(instrument_)) {
        for (const auto& [key, children] : members->widget_metadata_keys) {
            auto* row = new QTreeWidgetItem({QString::fromStdString(key), "0"});
            for (const std::string& child : children)
                row->addChild(new QTreeWidgetItem({QString::fromStdString(child), " "}));
            tree_->addTopLevelItem(row);
        }
    }
    tree_->show();
}

void MetadataWidget::on_new_meta_data(const MetaData& data) {
    for (std::size_t i = 0; i < data.size(); ++i) {
        QTreeWidgetItem* row = tree_->topLevelItem(static_cast<int>(i));
        if (!row)
            continue;
        const auto& [parent_value, child_values] = data[i];
        // A missing parent or child value leaves the row's earlier text in place.
        if (parent_value)
            row->setText(1, QString::fromStdString(parent_value->to_text()));
        if (!child_values)
            continue;
        // Stops at the shorter of values and children, so extra values are dropped and extra
        // children keep their text.
        for (std::size_t j = 0; j < child_values->size() && static_cast<int>(j) < row->childCount();
             ++j)
            row->child(static_cast<int>(j))
                ->setText(1, QString::fromStdString((*child_values)[j].to_text()));
    }
}

void MetadataWidget::clear() {
    if (InstrumentGuiMembers* members = gui_members(instrument_))
        std::fill(members->widget_metadata_frame_counters.begin(),
                  members->widget_metadata_frame_counters.end(), 0);
    for (int i = 0; i < tree_->topLevelItemCount(); ++i)
        tree_->topLevelItem(i)->setText(1, "0");
}

} // namespace selkora
