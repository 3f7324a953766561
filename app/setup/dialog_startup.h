#pragma once
// The first dialog when no instrument is given: load a configured instrument, create one from a
// module's form, or delete one.
#include "common/cfg.h"

#include <QDialog>
#include <QString>

#include <string>
#include <vector>

class QComboBox;
class QPushButton;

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
    void fill_lists();
    void update_buttons();
    void act_load();
    void act_setup();
    void act_delete();
    // Re-reads the configuration and removes `uuid`; false (after telling the operator) when
    // the entry is already gone or the file cannot be changed.
    bool remove_from_configuration(const std::string& uuid, const QString& shown);

    Cfg& cfg_;
    QString selected_uuid_;
    QString selected_template_;
    // The UUIDs of the load and delete lists, item by item.
    std::vector<std::string> uuids_;
    QComboBox* load_list_;
    QComboBox* setup_list_;
    QComboBox* delete_list_;
    QPushButton* button_load_;
    QPushButton* button_setup_;
    QPushButton* button_delete_;
};

} // namespace selkora
