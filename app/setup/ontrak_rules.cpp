/*
 * Setup rules of the ontrak module, which configures relays, event counters, a low-flow alarm and
 * analog channels through controls outside the form-name scheme. The model combo box decides which
 * of these are enabled, by way of apply_adu_model_rules. Those rules run when the controls are
 * connected, at the end of fill, and whenever the model changes. Setting relay 0 or 2 to two-wire
 * mode also takes relay 1 or 3 out of use. fill copies the saved channel lists into the boxes by
 * channel number, and save reads them back in ascending channel order. save refuses an entry that
 * selects nothing.
 */
#include "app/setup/ontrak_rules.h"

#include "app/setup/dialog_instrument_setup.h"
#include "app/setup/setup_refusal.h"
#include "common/diag_log.h"
#include "common/errors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>
#include <QWidget>

#include <array>

namespace selkora {
namespace {

// This is compared with combo box text, so it must match the item text exactly.
constexpr const char* TWO_WIRE = "Switch (two-wire)";
// Input ranges of analog channels 0 and 1 by gain; channel 2 has gains 1 and 2 only.
constexpr std::array<const char*, 8> LOW_RANGES = {"2.5V",   "1.25V",   "0.625V",  "0.312V",
                                                   "0.156V", "78.12mV", "39.06mV", "19.53mV"};

template <typename T> T* control(QWidget& dialog, const std::string& name) {
    return dialog.findChild<T*>(QString::fromStdString(name));
}

std::string numbered(const char* pattern, int n) {
    std::string text = pattern;
    // Only the first "%d" is replaced, and each pattern used here has exactly one. For example,
    // ("relay%d_mode", 2) gives "relay2_mode".
    text.replace(text.find("%d"), 2, std::to_string(n));
    return text;
}

std::string text_of(QWidget& dialog, const std::string& name) {
    auto* box = control<QComboBox>(dialog, name);
    // A missing combo box gives empty text, which differs from every model name and from TWO_WIRE.
    return box ? box->currentText().toStdString() : std::string();
}

void set_enabled(QWidget& dialog, const char* name, bool enabled) {
    if (auto* widget = control<QWidget>(dialog, name))
        widget->setEnabled(enabled);
}

// A relay made unavailable is also unticked, so that it is not saved as in use.
void set_relay_available(QWidget& dialog, int relay, bool available) {
    auto* box = control<QCheckBox>(dialog, numbered("checkbox_relay%d_enabled", relay));
    auto* mode = control<QComboBox>(dialog, numbered("combobox_relay%d_mode", relay));
    if (box) {
        box->setEnabled(available);
        if (!available)
            box->setChecked(false);
    }
    if (mode)
        mode->setEnabled(available);
}

void on_relay0_mode(QWidget& dialog) {
    // On ADU100, relay 1 stays unavailable whatever relay 0's mode is, in line with
    // apply_adu_model_rules.
    set_relay_available(dialog, 1,
                        text_of(dialog, "combobox_relay0_mode") != TWO_WIRE &&
                            text_of(dialog, "combobox_model") != "ADU100");
}

void on_relay2_mode(QWidget& dialog) {
    set_relay_available(dialog, 3, text_of(dialog, "combobox_relay2_mode") != TWO_WIRE);
}

void update_input_range(QWidget& dialog, int channel) {
    auto* gain = control<QSpinBox>(dialog, numbered("spinbox_analog_channel%d_gain", channel));
    auto* label = control<QLabel>(dialog, numbered("label_analog_channel%d_input_range", channel));
    if (!gain || !label)
        return;
    const int g = gain->value();
    // Worked cases: channel 2 with gain 2 shows "0 - 5V", and channel 0 with gain 3 shows "0 -
    // 0.312V". A gain outside these tables leaves the label as it was.
    const char* range = channel == 2 ? (g == 1   ? "10V"
                                        : g == 2 ? "5V"
                                                 : nullptr)
                                     : (g >= 0 && g < 8 ? LOW_RANGES[g] : nullptr);
    if (range)
        label->setText(QString("0 - ") + range);
}

void connect_controls(QWidget& dialog) {
    // The dialog is the context object of every connection, so the connections end when the dialog
    // is destroyed.
    QWidget* target = &dialog;
    if (auto* model = control<QComboBox>(dialog, "combobox_model"))
        QObject::connect(model, &QComboBox::currentTextChanged, target,
                         [target] { apply_adu_model_rules(*target); });
    if (auto* mode = control<QComboBox>(dialog, "combobox_relay0_mode"))
        QObject::connect(mode, &QComboBox::currentTextChanged, target,
                         [target] { on_relay0_mode(*target); });
    if (auto* mode = control<QComboBox>(dialog, "combobox_relay2_mode"))
        QObject::connect(mode, &QComboBox::currentTextChanged, target,
                         [target] { on_relay2_mode(*target); });
    for (int channel = 0; channel < 3; ++channel) {
        if (auto* gain =
                control<QSpinBox>(dialog, numbered("spinbox_analog_channel%d_gain", channel)))
            QObject::connect(gain, qOverload<int>(&QSpinBox::valueChanged), target,
                             [target, channel] { update_input_range(*target, channel); });
        // Running this once now makes the labels match the initial gains before any change is
        // made.
        update_input_range(dialog, channel);
    }
    // This applies the model's rules to the controls' initial state. It throws ValueError when the
    // model text is not one of the supported models.
    apply_adu_model_rules(dialog);
}

std::vector<int> int_items(const Map& entry, const char* key) {
    std::vector<int> items;
    if (const Value* value = entry.find(key); value && value->is_list())
        for (const auto& item : value->as_list())
            items.push_back(static_cast<int>(item.as_int()));
    return items;
}

void fill(QWidget& dialog, Map& entry) {
    const auto log = diag::get("GUI");
    auto* model = control<QComboBox>(dialog, "combobox_model");
    if (const Value* value = entry.find("model"); model && value) {
        // findText's default flags match the exact text, case-sensitively.
        const int index = model->findText(QString::fromStdString(value->to_text()));
        if (index < 0)
            log->warn("Configured model not available in GUI. Interface set to GUI default.");
        else
            model->setCurrentIndex(index);
    }
    for (int r = 0; r < 4; ++r) {
        auto* mode = control<QComboBox>(dialog, numbered("combobox_relay%d_mode", r));
        const Value* value = entry.find(numbered("relay%d_mode", r));
        // A missing box or key gives -1, which is logged the same way as a value the box does not
        // offer.
        const int index =
            mode && value ? mode->findText(QString::fromStdString(value->to_text())) : -1;
        if (index < 0)
            log->warn("Configured relay{}_mode not available in GUI. Interface set to GUI default.",
                      r);
        else
            mode->setCurrentIndex(index);
        const Value* on = entry.find(numbered("relay%d_enabled", r));
        if (auto* box = control<QCheckBox>(dialog, numbered("checkbox_relay%d_enabled", r)))
            box->setChecked(on && on->is_bool() && on->as_bool());
    }
    const auto counters = int_items(entry, "event_counter_channels_enabled");
    const Value* k_factors = entry.find("event_counter_k_factors");
    // Channels and k-factors are parallel lists. For example, channels {1,3} with factors {5,7}
    // give channel 1 the factor 5 and channel 3 the factor 7. Channels that are not listed keep
    // their current boxes.
    for (std::size_t k = 0; k < counters.size(); ++k) {
        if (auto* box = control<QCheckBox>(
                dialog, numbered("checkbox_event_counter_channel%d_enabled", counters[k])))
            box->setChecked(true);
        auto* spin = control<QSpinBox>(
            dialog, numbered("spinbox_event_counter_channel%d_k_factor", counters[k]));
        if (spin && k_factors && k_factors->is_list() && k < k_factors->as_list().size())
            spin->setValue(static_cast<int>(k_factors->as_list()[k].as_double()));
    }
    if (const Value* alarm = entry.find("low_flow_alarm_enabled"); alarm && alarm->is_bool())
        if (auto* box = control<QCheckBox>(dialog, "checkbox_low_flow_alarm_enabled"))
            box->setChecked(alarm->as_bool());
    const auto analog = int_items(entry, "analog_channels_enabled");
    const auto gains = int_items(entry, "analog_channels_gains");
    for (std::size_t k = 0; k < analog.size(); ++k) {
        if (auto* box = control<QCheckBox>(
                dialog, numbered("checkbox_analog_channel%d_enabled", analog[k])))
            box->setChecked(true);
        auto* gain =
            control<QSpinBox>(dialog, numbered("spinbox_analog_channel%d_gain", analog[k]));
        if (gain && k < gains.size())
            gain->setValue(gains[k]);
    }
    // This runs last so that the model's rules override the relay boxes ticked above, and relays
    // the model lacks end up unticked.
    apply_adu_model_rules(dialog);
}

bool ticked(QWidget& dialog, const std::string& name) {
    auto* box = control<QCheckBox>(dialog, name);
    return box && box->isChecked();
}

void save(QWidget& dialog, Map& entry) {
    const std::string model = text_of(dialog, "combobox_model");
    entry["manufacturer"] = "Ontrak";
    entry["model"] = model;
    std::array<bool, 4> relays{};
    for (int r = 0; r < 4; ++r) {
        relays[r] = ticked(dialog, numbered("checkbox_relay%d_enabled", r));
        entry[numbered("relay%d_enabled", r)] = relays[r];
    }
    // The check applies only when relay 0 is ticked.
    if (model == "ADU100" && relays[0] && text_of(dialog, "combobox_relay0_mode") == TWO_WIRE)
        throw SetupRefused("Switch (two-wire) is not supported by ADU100.");
    List counters, k_factors;
    for (int c = 0; c < 4; ++c)
        if (ticked(dialog, numbered("checkbox_event_counter_channel%d_enabled", c))) {
            // Channel numbers and their factors are appended together in ascending order, giving
            // the same pairing by position that fill reads.
            counters.emplace_back(std::int64_t{c});
            k_factors.emplace_back(std::int64_t{
                control<QSpinBox>(dialog, numbered("spinbox_event_counter_channel%d_k_factor", c))
                    ->value()});
        }
    entry["low_flow_alarm_enabled"] = ticked(dialog, "checkbox_low_flow_alarm_enabled");
    List analog, gains;
    for (int c = 0; c < 3; ++c)
        if (ticked(dialog, numbered("checkbox_analog_channel%d_enabled", c))) {
            analog.emplace_back(std::int64_t{c});
            gains.emplace_back(std::int64_t{
                control<QSpinBox>(dialog, numbered("spinbox_analog_channel%d_gain", c))->value()});
        }
    // What counts as a selection depends on the model. Analog channels count only on ADU100, and
    // relays 1 to 3 count only on the other models. For example, an ADU200 with only analog
    // channel 0 ticked is refused.
    const bool something = relays[0] || !counters.empty() ||
                           (model == "ADU100" && !analog.empty()) ||
                           (model != "ADU100" && (relays[1] || relays[2] || relays[3]));
    // The lists are moved into the entry only after the check above has read them.
    entry["event_counter_channels_enabled"] = std::move(counters);
    entry["event_counter_k_factors"] = std::move(k_factors);
    entry["analog_channels_enabled"] = std::move(analog);
    entry["analog_channels_gains"] = std::move(gains);
    if (!something)
        throw SetupRefused("At least one switch, one flowmeter, or one analog channel must be "
                           "selected.");
    const Value* raw = entry.find("log_raw");
    const Value* products = entry.find("log_products");
    if (!(raw && raw->is_bool() && raw->as_bool()) &&
        !(products && products->is_bool() && products->as_bool()))
        notification(&dialog, "No data will be logged.");
}

} // namespace

void apply_adu_model_rules(QWidget& dialog) {
    const std::string model = text_of(dialog, "combobox_model");
    const bool r0_two_wire = text_of(dialog, "combobox_relay0_mode") == TWO_WIRE;
    const bool r2_two_wire = text_of(dialog, "combobox_relay2_mode") == TWO_WIRE;
    // ADU100 offers analog, flowmeters and the alarm but only relay 0. ADU200 and ADU208 drop
    // analog. ADU222 keeps only relays 0 and 1.
    if (model == "ADU100") {
        set_enabled(dialog, "group_box_analog", true);
        set_enabled(dialog, "group_box_flowmeters", true);
        set_enabled(dialog, "checkbox_low_flow_alarm_enabled", true);
        for (int r = 1; r < 4; ++r)
            set_relay_available(dialog, r, false);
    } else if (model == "ADU200" || model == "ADU208") {
        set_enabled(dialog, "group_box_analog", false);
        set_enabled(dialog, "group_box_flowmeters", true);
        set_enabled(dialog, "checkbox_low_flow_alarm_enabled", true);
        if (!r0_two_wire)
            set_relay_available(dialog, 1, true);
        set_relay_available(dialog, 2, true);
        if (!r2_two_wire)
            set_relay_available(dialog, 3, true);
    } else if (model == "ADU222") {
        set_enabled(dialog, "group_box_analog", false);
        set_enabled(dialog, "group_box_flowmeters", false);
        set_enabled(dialog, "checkbox_low_flow_alarm_enabled", false);
        if (!r0_two_wire)
            set_relay_available(dialog, 1, true);
        set_relay_available(dialog, 2, false);
        set_relay_available(dialog, 3, false);
    } else {
        // Any other text throws, including the empty text returned when the model box is missing.
        throw ValueError("Model " + model + " not supported.");
    }
}

ModuleRules ontrak_rules() {
    ModuleRules rules;
    rules.connect = connect_controls;
    rules.fill = fill;
    rules.save = save;
    return rules;
}

} // namespace selkora
