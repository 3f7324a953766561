#pragma once
// Corvex: one Corvex radiometer as the processing library sees it (serial numbers, sensor
// geometry, calibration files), and the class-level readers that turn every kind of Corvex
// recording into frame tables.
#include "codecs/meridane/instrument.h"
#include "common/value.h"
#include "corvex/frame_table.h"
#include "corvex/optics.h"

#include <Eigen/Dense>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvex {

class CorvexData;
struct ProfileRecord;

// The construction arguments; those without a default must be given.
struct CorvexParameters {
    int sn = 0;
    int prt_head_sn = 0;
    int stb_head_sn = 0;
    std::optional<int> crn_head_sn;
    double lu_voffset = 0.8541;
    double lu_hoffset = 0.5207;
    double pres_voffset = 0.9493;
    double ex_voffset = 1.2593;
    double velmar_pres_voffset = 1.0493;
    double pres_tare = 0.0;
    double pitch_offset = 0.0;
    double roll_offset = 0.0;
    double heading_offset = 0.0;
    bool load_cal = false;
    std::optional<std::filesystem::path> filename; // the calibration path
};

// One frame as read from a recording: its 10-character header and raw values in field order.
struct FrameContainer {
    std::string header;
    std::vector<meridane::RawValue> data;
};

// Frame tables and the reader's metadata (file name, size and times, frame counts).
using Recording = std::pair<FrameTables, selkora::Map>;

// The stray-light correction matrices of one method by Lu head ("prt", "stb"); a head without
// one is absent. Both heads may share one matrix.
using StrayLightMatrices = std::map<std::string, std::shared_ptr<const Eigen::MatrixXd>>;

// Told the fraction done (0 to 1) of a long operation now and then.
using Progress = std::function<void(double fraction)>;

class Corvex : public meridane::Instrument {
public:
    static constexpr double PRES_CAL_FACTOR = 0.0001;
    static constexpr double INTTIME_CAL_FACTOR = 0.001;
    static constexpr double TILT_CAL_FACTOR = 0.01;
    static constexpr double TEMP_SPEC_CAL_FACTOR = 0.01;
    static constexpr double SPEC_FWHM = 2.4;

    explicit Corvex(const CorvexParameters& parameters,
                    meridane::WarningHandler warn = meridane::log_warning);

    // The inverse of get_parameters.
    static Corvex from_parameters(const selkora::Map& parameters, bool load_cal = false,
                                  meridane::WarningHandler warn = meridane::log_warning);
    // From Properties.txt of a calibration package: a folder, a file whose name without
    // extension is a folder beside it, or a .sip archive extracted beside itself.
    static Corvex from_cal_properties(const std::filesystem::path& path, bool load_cal = false,
                                      meridane::WarningHandler warn = meridane::log_warning);

    int sn;
    int prt_head_sn;
    int stb_head_sn;
    std::optional<int> crn_head_sn;
    double lu_voffset;
    double lu_hoffset;
    double pres_voffset;
    double ex_voffset;
    double velmar_pres_voffset;
    double pres_tare;
    double pitch_offset;
    double roll_offset;
    double heading_offset;
    std::optional<std::filesystem::path> path_to_cal;
    // Head ("prt", "stb", "crn") to calibration header; nullopt for an absent mast sensor.
    std::map<std::string, std::optional<std::string>> map_cal;
    // Where the ancillary tables are read (the line spread function): the installed "anc".
    std::filesystem::path anc_folder;

    bool is_lu_cal(std::string_view header) const;
    // "ES" or "ED" from the irradiance calibration, "E?" without a sensor or its calibration.
    std::string crn_head_type() const;
    std::string to_string() const;
    // The construction arguments, the calibration path under "filename".
    selkora::Map get_parameters() const;

    // The definitions known without calibration, keyed by six-character frame type:
    // "meridane" (MRDX/MRDY L, D, C and MRDDI4) or "internal" ("LU" and "E?" memory layouts).
    // ValueError "Unsupported telemetry definition format." otherwise.
    static std::map<std::string, meridane::Parser>
    telemetry_definition(const std::string& format = "meridane");
    // The same, built once and shared by the readers for the life of the process (a Lu
    // definition holds thousands of fields).
    static const std::map<std::string, meridane::Parser>&
    shared_telemetry_definition(const std::string& format = "meridane");

    // Reads the calibration files (a file, folder or .sip; default `path_to_cal`) and checks
    // them: ValueError "Missing or invalid LU calibration." without a definition of each Lu head,
    // a warning without one of the mast sensor. Lu definitions are marked immersed.
    void read_calibration(const std::optional<std::filesystem::path>& path = std::nullopt,
                          bool immersed = false);

    // The instrument the first history entry of the data's reference was made with (its
    // arguments under "crvx"). ValueError when the history holds no such entry.
    static Corvex from_data_history(const ProfileRecord& data, bool load_cal = false,
                                    meridane::WarningHandler warn = meridane::log_warning);

    // The head ("prt", "stb", "crn") a table key belongs to: an internal-memory head, or a frame
    // header ending in the serial of a configured head; nullopt otherwise.
    std::optional<std::string> configured_head(std::string_view key) const;
    // The tables of configured heads; each other one dropped with the warning "No calibration
    // for frame header '{}', dropping frame.".
    FrameTables drop_unconfigured_heads(FrameTables tables) const;
    // The calibrated tables of the heads, keyed "prt", "stb", "crn": timestamps converted, light
    // minus dark computed from light or dark tables (`dark_method`), the calibration equations
    // of the light-minus-dark definitions ("MRD", X or Y, "CZ", serial) and of the mast
    // sensor applied, channels labelled by wavelength. ValueError "Missing calibration {}".
    FrameTables calibrate_heads(FrameTables tables, const std::string& dark_method = "interpolate",
                                const Progress& progress = {});

    // Calibrated data of the tables (see calibrate_heads) with an empty reference.
    // ValueError "Missing calibration {}" when a head's definition is missing.
    CorvexData calibrate(FrameTables tables, const std::string& dark_method = "interpolate",
                         const Progress& progress = {});
    // For each head, the uncertainty of its quantity (LU, else ES, else ED) as a further block
    // "<quantity>_UNC" on its wavelengths: the magnitude of each value times the relative
    // uncertainty of the calibration ("radiance" for LU, "irradiance" otherwise; the tables of
    // `options`, or those of its anc folder). `options.type` is chosen per head.
    static void append_calibration_uncertainties(CorvexData& data,
                                                 const CalibrationUncertaintyOptions& options = {});

    // compute_light_minus_dark_static with this object's definitions.
    FrameTables compute_light_minus_dark(FrameTables tables, int dark_smooth_window = 5,
                                         const std::string& dark_method = "interpolate");

    // The stray-light matrices of `method` ("zong06", "fwhm"), computed at the first call for
    // that method and kept. ValueError "Spectral stray light correction method not supported."
    // for another method.
    const StrayLightMatrices& ssl_c(const std::string& method);
    // Replaces every spectrum of the Lu head tables ("prt", "stb", or keys ending in a head's
    // serial without "D" in fifth place) by the product of the head's matrix and the spectrum.
    // Meant for dark-corrected counts. "none" leaves the tables alone.
    void correct_ssl(FrameTables& tables, const std::string& method = "zong06",
                     const Progress& progress = {});
    // The method of the last correct_ssl call ("none" included); nullopt before any.
    std::optional<std::string> ssl_method;

    // Depth in m (positive down) of a sensor ("prt", "stb", "crn", "VELMAR") when the pressure
    // sensor is at `depth`, the instrument rolled and pitched by the given angles (degrees).
    // ValueError "Corvex head position unknown: {}" for any other head.
    double compute_sensors_depth(std::string_view head, double depth, double roll,
                                 double pitch) const;
    std::vector<double> compute_sensors_depth(std::string_view head, std::span<const double> depth,
                                              std::span<const double> roll,
                                              std::span<const double> pitch) const;

    // The grade of an integrity bit mask: 0 "GOOD", 1 "ACCEPTABLE", 2 "QUESTIONABLE", 3 "BAD",
    // 4 "CRITICAL"; health_text gives "???" for any other number.
    static int health(std::uint64_t integrity);
    static std::string health_text(int grade);

    static Recording read_pfw_internal(const std::vector<std::filesystem::path>& paths);
    static Recording
    read_ffw_internal(const std::filesystem::path& path,
                      const meridane::WarningHandler& warn = meridane::log_warning);
    static Recording read_rudics(const std::filesystem::path& path, std::size_t skip_n_bytes = 0,
                                 bool mrdview_format = false);
    static Recording read_selkora(const std::filesystem::path& path);
    static Recording read_tiller(const std::filesystem::path& path);

    // Frames grouped by header in order of arrival, with their definitions keyed by header.
    // IndexError "frames and external_timestamp lists must be the same length." when times
    // are given for another number of frames.
    static FrameTables
    vectorize_data(const std::map<std::string, meridane::Parser>& definitions,
                   const std::vector<FrameContainer>& frames,
                   const std::optional<std::vector<TimeNs>>& external_timestamp = std::nullopt);

private:
    std::map<std::string, StrayLightMatrices> ssl_c_;
};

} // namespace corvex
