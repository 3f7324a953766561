#pragma once
// The first dialog when no instrument is given: load a configured instrument, create one from a
// module's form, or delete one.
#include "common/cfg.h"

#include <QDialog>
#include <QString>

namespace selkora {

class DialogStartUp : public QDialog {
    Q_OBJECT
public:
    static constexpr int LOAD_INSTRUMENT = 1;
    static constexpr int SETUP_INSTRUMENT = 2;

    // Loads "startup.ui"; the lists come from `cfg` and from the "setup_*.ui" forms.
    explicit DialogStartUp(Cfg& cfg, QWidget* parent = nullptr);

    // After exec() returned LOAD_INSTRUMENT: the UUID chosen.
    QString selected_uuid() const { return selected_uuid_; }
    // After exec() returned SETUP_INSTRUMENT: the template (module) chosen.
    QString selected_template() const { return selected_template_; }

private:
    Cfg& cfg_;
    QString selected_uuid_;
    QString selected_template_;
};

} // namespace selkora
