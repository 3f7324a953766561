/*
 * Builds small, fully filled containers for the container file tests. Helper functions append
 * typed auxiliary columns to a FrameTable, and add_spectra attaches four wavelengths with an
 * uncertainty block after them. The head builders combine these into three-row Lu heads and
 * two-row mast heads with the L1A or the L1B column set. calibrated puts two Lu heads, a mast
 * head, platform data and record metadata into a CorvexData, and products fills a CorvexProd the
 * same way. add_times writes by row index up to rows(), so a table is sized first, through
 * rows_of, before columns are added.
 */
#pragma once
// Small containers of every level for the file tests and the fuzz seeds: values a float holds
// exactly, times to the microsecond, negative tilts, integration times in seconds, uncertainty
// blocks.
#include "corvex/corvex_data.h"
#include "corvex/corvex_prod.h"

#include <cmath>
#include <string>
#include <vector>

namespace corvex::testing {

// The reference instant in nanoseconds; every time, file name and expected meta value in the tests
// is an offset from it.
constexpr TimeNs UDT = 1'710'495'005'000'000'000; // 2024-03-15T09:30:05Z
// TimeNs counts nanoseconds, so these factors scale offsets; for example, 123'456 * MICROSECOND is
// 123'456'000 ns.
constexpr TimeNs MICROSECOND = 1'000;
constexpr TimeNs SECOND = 1'000'000'000;

// Appends the column after all existing auxiliary columns and moves the values in; callers pass
// one value per row.
inline void add_double(FrameTable& table, const std::string& key, std::vector<double> values) {
    table.insert_column(table.auxiliary.size(), key, ColumnType::Double).doubles =
        std::move(values);
}

// Same as add_double, for a column of 64-bit integers.
inline void add_integer(FrameTable& table, const std::string& key,
                        std::vector<std::int64_t> values) {
    table.insert_column(table.auxiliary.size(), key, ColumnType::Integer).ints = std::move(values);
}

// Row r gets first + r * step; a negative step makes times fall down the table, as in lu_head.
inline void add_times(FrameTable& table, TimeNs first, TimeNs step) {
    auto& column = table.insert_column(table.auxiliary.size(), "DATETIME", ColumnType::Time);
    for (std::size_t r = 0; r < table.rows(); ++r)
        column.ints[r] = first + static_cast<TimeNs>(r) * step;
}

// `quantity` on wavelengths 350.5, 400, 412.25, 700; its uncertainty after it.
inline void add_spectra(FrameTable& table, const std::string& quantity, double scale) {
    // The block's position is the auxiliary count at this moment, so the spectra follow every
    // column added before the call.
    table.spectral_group = quantity;
    table.spectral_position = table.auxiliary.size();
    table.channels = {350.5, 400.0, 412.25, 700.0};
    // Resizing to the same row count after the channels are set readies spectra for the loop
    // below, which writes rows × channels values.
    table.resize(table.rows());
    auto& unc = table.add_spectra(quantity + "_UNC");
    // spectra is filled in row order: value i is scale*(i+1)/8 and its uncertainty is 1/64 of
    // that. With scale 1 the first row is 0.125, 0.25, 0.375, 0.5 with uncertainty 0.001953125
    // upwards, all exact in a float.
    for (std::size_t i = 0; i < table.spectra.size(); ++i) {
        table.spectra[i] = scale * static_cast<double>(i + 1) / 8;
        unc[i] = table.spectra[i] / 64;
    }
    // The first row's second channel becomes NaN after its uncertainty was taken, so that
    // uncertainty stays finite (0.25/64) and NaN handling runs through every write and read.
    table.spectra[1] = std::nan("");
}

// A table of `rows` empty rows to add columns to.
inline FrameTable rows_of(std::size_t rows) {
    FrameTable table;
    table.resize(rows);
    return table;
}

// A Lu head with the L1A or L1B columns.
inline FrameTable lu_head(bool l1b, bool with_ts = true) {
    FrameTable table = rows_of(3);
    add_integer(table, "SAMPLE", {3, 2, 1});
    // Times start 123'456 µs after UDT and fall one second per row; row 2 is then set to NAT for a
    // missing time.
    add_times(table, UDT + 123'456 * MICROSECOND, -SECOND);
    table.auxiliary.back().ints[2] = NAT;
    // L1B heads carry DEPTH, optional temperature and salinity, and one TILT; L1A heads carry PRES
    // and two signed tilts instead.
    if (l1b) {
        add_double(table, "DEPTH", {12.5, 6.25, 0.5});
        // Without with_ts, both columns are absent, not filled with NaN; calibrated then flags
        // NO_TS.
        if (with_ts) {
            add_double(table, "TEMP_VELMAR", {24.5, 25.0, 25.25});
            add_double(table, "SAL_VELMAR", {35.125, 35.0, std::nan("")});
        }
        add_double(table, "HEADING", {-12.5, 90.0, 359.5});
        add_double(table, "TILT", {1.5, 2.25, 3.0});
    } else {
        add_double(table, "PRES", {12.5, 6.25, 0.5});
        add_double(table, "HEADING", {-12.5, 90.0, 359.5});
        add_double(table, "TILT_X", {-1.5, 0.0, 2.25});
        add_double(table, "TILT_Y", {-170.5, 0.5, 3.0});
    }
    // Integration times are in seconds here; the netCDF file holds them as 256, 512 and 64 ms.
    add_double(table, "INTTIME_LU", {0.256, 0.512, 0.064});
    add_double(table, "TEMP_SPEC", {20.5, 20.75, 21.0});
    add_integer(table, "FLAGS", {0, 8, 24});
    add_spectra(table, "LU", 1);
    return table;
}

// Two rows, half a second apart, with ES spectra at scale 100; its L1B columns ignore with_ts, so
// temperature is always present.
inline FrameTable mast_head(bool l1b) {
    FrameTable table = rows_of(2);
    add_integer(table, "FRAME_COUNTER", {0, 1});
    add_times(table, UDT + 500 * MICROSECOND, SECOND / 2);
    if (l1b) {
        add_double(table, "DEPTH", {-1.25, -1.25});
        add_double(table, "TEMP_VELMAR", {25.0, 25.5});
        add_double(table, "SAL_VELMAR", {35.0, 35.5});
        add_double(table, "TILT", {4.5, 5.0});
    }
    add_integer(table, "FLAGS", {0, 1});
    add_spectra(table, "ES", 100);
    return table;
}

// Platform times are offsets around UDT; read-back tests compare the whole object with operator==.
inline VelmarData platform_data() {
    VelmarData platform;
    platform.datetime_start = UDT - 3600 * SECOND;
    platform.datetime_surface = UDT + 600 * SECOND;
    platform.datetime_end = UDT + 900 * SECOND;
    platform.datetime_crvx_start = UDT - 60 * SECOND;
    platform.datetime_gps_fix = UDT + 700 * SECOND;
    platform.latitude = 21.5;
    platform.longitude = -158.25;
    platform.obs["p"] = {10.0, 20.0, 50.5};
    platform.obs["t"] = {25.5, 24.0, 20.25};
    platform.obs["s"] = {35.0, 35.125, 35.25};
    platform.pos.timestamp = {UDT, UDT + 30 * SECOND};
    platform.pos.pressure = {100.0, 50.0};
    platform.pos.buoyancy = {250.0, 260.0};
    platform.pos.speed = {0.125, 0.25};
    return platform;
}

// Metadata shared by both containers, set in an order the meta CSV keeps; dt_gps_fix is NAT with
// NO_GPS_FIX flagged, and datetime_surface is what dt() returns first.
inline void fill_record(ProfileRecord& record) {
    record.meta["datetime_start"] = DateTime{UDT - 2 * SECOND + 250 * MICROSECOND};
    record.meta["datetime_end"] = DateTime{UDT + 123'456 * MICROSECOND};
    record.meta["latitude"] = 21.5;
    record.meta["longitude"] = -158.25;
    record.meta["min_depth"] = 0.5;
    record.meta["max_depth"] = 120.0;
    record.meta["datetime_surface"] = DateTime{UDT + 600 * SECOND};
    record.meta["dt_gps_fix"] = DateTime{NAT};
    record.flags.add("NO_GPS_FIX");
    record.integrity = {VelmarIntegrity(3, 1), CorvexIntegrity(std::int64_t{10})};
}

inline CorvexData calibrated(const std::string& level, bool with_ts = true) {
    CorvexData data(Reference(7, 42, UDT, "Hawaii", level, "DM", std::int64_t{3},
                              "2024-03-15T12:00:00Z,ops,calibrate,{\"a\": 1}\n"));
    // Any level other than "L1A" gets the L1B columns.
    const bool l1b = level != "L1A";
    data.prt = lu_head(l1b, with_ts);
    data.stb = lu_head(l1b, with_ts);
    data.crn = mast_head(l1b);
    data.platform = platform_data();
    fill_record(data);
    // The flag goes with the absent temperature and salinity columns; one test removes it to
    // provoke the reader's warnings.
    if (!with_ts)
        data.flags.add("NO_TS");
    return data;
}

inline CorvexProd products() {
    // The text deployment names the output folder "0042.Leg-2".
    CorvexProd data(Reference(7, 42, UDT, "Hawaii", "L2", "NRT", std::string("Leg-2")));
    fill_record(data);
    data.meta["tare_pressure"] = 0.25;
    data.anc["Es"] = Series{{400.0, 412.5, 443.0}, {120.5, 130.25, 140.0}};
    data.anc["Es_unc"] = Series{{400.0, 412.5, 443.0}, {1.5, 1.25, 1.0}};
    data.anc["datetime"] = MetaValue(DateTime{UDT + 2 * SECOND});
    data.anc["depth"] = MetaValue(1.5);
    data.anc["merra2_wind_spd"] = MetaValue(7.25);
    data.prod.wavelength = {400.0, 412.5, 443.0};
    data.prod.columns["Lu"] = {0.5, 0.75, std::nan("")};
    data.prod.columns["Rrs"] = {0.004, 0.005, 0.006};
    WavelengthTable fit;
    fit.wavelength = {400.0, 500.0};
    fit.columns["Kl"] = {0.125, 0.0625};
    data.alt["qwip_score"] = MetaValue(0.5);
    data.alt["fit"] = fit;
    // A step entry that the round trip expects not to be written to netCDF.
    data.step["scratch"] = MetaValue(std::string("not written"));
    return data;
}

} // namespace corvex::testing
