#pragma once
// A table of the instrument's auxiliary values: one row per name, "?" until the first values.
#include "widgets/generic_widget.h"

#include <vector>

class QFormLayout;
class QLabel;

namespace selkora {

class AuxDataWidget : public GenericWidget {
    Q_OBJECT
public:
    explicit AuxDataWidget(Instrument& instrument, QWidget* parent = nullptr);

    void setup() override;
    void reset() override { setup(); }

    const std::vector<QLabel*>& value_labels() const { return values_; }

public slots:
    void on_new_aux_data(const selkora::List& data);

private:
    QFormLayout* layout_;
    std::vector<QLabel*> names_;
    std::vector<QLabel*> values_;
};

} // namespace selkora
