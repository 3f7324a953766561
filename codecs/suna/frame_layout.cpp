/*
 * Builds the field lists of both SUNA generations once and looks fields up by name. Each list is
 * leading fields, then a block of spectrometer channels, then trailing fields. The layouts live in
 * function-local statics, built on first use and shared by reference afterwards.
 */
#include "codecs/suna/frame_layout.h"

#include <stdexcept>

namespace suna {
namespace {

using enum FieldType;

// Records where the channels begin before appending them, so channels_start is the index of
// channel_0. Each channel is an integer count named channel_0, channel_1 and so on.
void add_channels(FrameLayout& layout) {
    layout.channels_start = layout.fields.size();
    for (std::size_t k = 0; k < layout.n_channels; ++k)
        layout.fields.push_back({"channel_" + std::to_string(k), integer, "counts", "%d"});
}

FrameLayout make_v2() {
    // channels_start starts at 0 here and is overwritten by add_channels.
    FrameLayout layout{{{"header", text, "MRD$$$####", "%s"},
                        {"suna_date", integer, "yyyyjjj", "%d"},
                        {"suna_time", real, "HH.HHHHHH", "%.6f"},
                        {"nitrate", real, "uM", "%.2f"},
                        {"nitrogen_in_nitrate", real, "mgN/L", "%.4f"},
                        {"absorbance_254", real, "", "%.4f"},
                        {"absorbance_350", real, "", "%.4f"},
                        {"bromide_trace", real, "mg/L", "%.2f"},
                        {"spectrum_average", integer, "counts", "%d"},
                        {"dark_value_used_for_fit", integer, "", "%d"},
                        {"int_time_factor", integer, "", "%d"}},
                       256,
                       0};
    add_channels(layout);
    const std::vector<Field> tail = {
        {"int_temp", real, "degC", "%.1f"},    {"spec_temp", real, "degC", "%.1f"},
        {"lamp_temp", real, "degC", "%.1f"},   {"lamp_time", integer, "s", "%d"},
        {"rel_humid", real, "%", "%.1f"},      {"main_volt", real, "V", "%.1f"},
        {"lamp_volt", real, "V", "%.1f"},      {"int_volt", real, "V", "%.1f"},
        {"main_current", integer, "mA", "%d"}, {"fit_aux1", real, "", "%.2f"},
        {"fit_aux2", real, "", "%.2f"},        {"fit_base1", real, "", "%.4f"},
        {"fit_base2", real, "", "%.6f"},       {"fit_rmse", real, "", "%.6f"},
        {"ctd_time", real, "s", "%.0f"},       {"ctd_sal", real, "PSU", "%.4f"},
        {"ctd_temp", real, "degC", "%.4f"},    {"ctd_pres", real, "dBar", "%.4f"},
        {"checksum", integer, "", "%d"}};
    // 11 leading fields, 256 channels and 19 tail fields make 286, with channel_0 at index 11.
    layout.fields.insert(layout.fields.end(), tail.begin(), tail.end());
    return layout;
}

FrameLayout make_v1() {
    FrameLayout layout{{{"header", text, "MRD$$$####", "%s"},
                        {"suna_timestamp", real, "seconds", "%.3f"},
                        {"nitrate", real, "uMolar", "%.2f"},
                        {"nitrogen_in_nitrate", real, "mgN/L", "%.4f"},
                        {"fit_rmse", real, "", "%.6f"},
                        {"lamp_temp", real, "degC", "%.3f"},
                        {"spec_temp", real, "degC", "%.3f"},
                        {"lamp_time", integer, "s", "%d"},
                        {"rel_humid", real, "%", "%.1f"},
                        {"lamp_volt", real, "V", "%.2f"},
                        {"reg_volt", real, "V", "%.2f"},
                        {"main_volt", real, "V", "%.2f"},
                        {"spectrum_average", integer, "", "%d"},
                        {"dark_average", integer, "", "%d"}},
                       226,
                       0};
    add_channels(layout);
    // 14 leading fields, 226 channels and the checksum make 241, with channel_0 at index 14.
    layout.fields.push_back({"checksum", integer, "", "%d"});
    return layout;
}

} // namespace

const FrameLayout& suna_v2_layout() {
    // Initialised on the first call, thread-safely by the language rules, and returned by
    // reference, so all callers share one copy.
    static const FrameLayout layout = make_v2();
    return layout;
}

const FrameLayout& suna_v1_layout() {
    static const FrameLayout layout = make_v1();
    return layout;
}

// A linear scan that returns the first field of that name; the name must match exactly, case
// included.
std::size_t field_index(const FrameLayout& layout, const std::string& name) {
    for (std::size_t i = 0; i < layout.fields.size(); ++i)
        if (layout.fields[i].name == name)
            return i;
    throw std::out_of_range("No field " + name);
}

} // namespace suna
