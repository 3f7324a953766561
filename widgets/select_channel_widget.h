#pragma once
// Which channels the time-series plot shows: a searchable list of checkable channel names.
#include "widgets/generic_widget.h"

class QLineEdit;
class QListView;
class QModelIndex;
class QSortFilterProxyModel;
class QStandardItemModel;

namespace selkora {

class SelectChannelWidget : public GenericWidget {
    Q_OBJECT
public:
    explicit SelectChannelWidget(Instrument& instrument, QWidget* parent = nullptr);

    bool expanding() const override { return true; }
    void setup() override;
    void reset() override { setup(); }

    QSortFilterProxyModel* filter() const { return filter_; }
    QStandardItemModel* model() const { return model_; }
    QLineEdit* search() const { return search_; }

public slots:
    // `index` is a row of the filtered view.
    void update(const QModelIndex& index);

private:
    QLineEdit* search_;
    QListView* list_;
    QStandardItemModel* model_;
    QSortFilterProxyModel* filter_;
};

} // namespace selkora
