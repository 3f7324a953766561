#pragma once
// The HydroScat's conversions from raw counts to physical values.
namespace hydroscat {

// Days since the spreadsheet epoch (1899-12-30).
inline double seconds_since_posix_epoch_to_excel_days(double seconds) {
    return seconds / 86400 + 25569;
}

// Instrument temperature, degrees Celsius.
inline double temperature(double raw) {
    return raw / 5.0 - 10;
}

// Depth, metres.
inline double depth(double raw, double depth_cal, double depth_off) {
    return raw * depth_cal - depth_off;
}

// Supply voltage, volts (the instrument reports tenths).
inline double voltage(double raw) {
    return raw / 10;
}

// The volume scattering function of a channel.
inline double beta(double s_norm, double mu, double temp_coeff, double instr_temp, double cal_temp,
                   double gain_ratio, double r_nom) {
    return s_norm * mu / ((1 + temp_coeff * (instr_temp - cal_temp)) * gain_ratio * r_nom);
}

} // namespace hydroscat
