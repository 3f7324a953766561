#pragma once
// A two-level tree of frame metadata: one row per key with a value or frame counter, and its
// children's values below it.
#include "widgets/generic_widget.h"

class QTreeWidget;

namespace selkora {

class MetadataWidget : public GenericWidget {
    Q_OBJECT
public:
    explicit MetadataWidget(Instrument& instrument, QWidget* parent = nullptr);

    void setup() override;
    void reset() override { clear(); }
    void clear() override;

    QTreeWidget* tree() const { return tree_; }

public slots:
    void on_new_meta_data(const selkora::MetaData& data);

private:
    QTreeWidget* tree_;
};

} // namespace selkora
