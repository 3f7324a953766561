// The containers and their files: netCDF and dump round trips, CSV files, empty containers.
#include "common/errors.h"
#include "container_fixtures.h"
#include "corvex/netcdf_support.h"
#include "corvex_test_support.h"

#include <gtest/gtest.h>
#include <netcdf.h>
#include <zip.h>

#include <fstream>

namespace corvex {
namespace {

using namespace corvex::testing;
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Collects warning texts in order; the handler captures this, so the Warnings object must outlive
// every call to it.
struct Warnings {
    Strings messages;
    WarningHandler handler() {
        return [this](const std::string& message) { messages.push_back(message); };
    }
};

// Equal tables, with not-a-number equal to itself and floats compared at float precision.
void expect_same_table(const FrameTable& expected, const FrameTable& actual,
                       const std::string& name) {
    SCOPED_TRACE(name);
    ASSERT_EQ(expected.rows(), actual.rows());
    ASSERT_EQ(expected.column_keys(), actual.column_keys());
    // Casting to float lets a value stored as float match its double; NaN never equals itself
    // under ==, so it is checked separately.
    const auto same = [](double a, double b) {
        return (std::isnan(a) && std::isnan(b)) || static_cast<float>(a) == static_cast<float>(b);
    };
    for (const auto& column : expected.auxiliary) {
        const AuxColumn& other = actual.at(column.key);
        for (std::size_t r = 0; r < expected.rows(); ++r) {
            // Time and integer columns compare their ints exactly, so NAT must come back as NAT.
            if (column.type == ColumnType::Time || column.type == ColumnType::Integer)
                EXPECT_EQ(column.ints[r], other.ints[r]) << column.key << " row " << r;
            else
                EXPECT_PRED2(same, column.number(r), other.number(r)) << column.key << " row " << r;
        }
    }
    // The loops below index actual by expected's sizes, so the block count is asserted before
    // them.
    ASSERT_EQ(expected.extra_spectra.size(), actual.extra_spectra.size());
    for (std::size_t i = 0; i < expected.spectra.size(); ++i)
        EXPECT_PRED2(same, expected.spectra[i], actual.spectra[i]) << i;
    for (std::size_t b = 0; b < expected.extra_spectra.size(); ++b)
        for (std::size_t i = 0; i < expected.spectra.size(); ++i)
            EXPECT_PRED2(same, expected.extra_spectra[b].values[i],
                         actual.extra_spectra[b].values[i]);
}

// find results are dereferenced, so each of the eight meta keys that fill_record sets must be
// present in both records.
void expect_same_record(const ProfileRecord& expected, const ProfileRecord& actual) {
    EXPECT_EQ(actual.ref.id(), expected.ref.id());
    EXPECT_EQ(actual.ref.mode, expected.ref.mode);
    EXPECT_EQ(actual.ref.deployment, expected.ref.deployment);
    EXPECT_EQ(actual.ref.history, expected.ref.history);
    EXPECT_EQ(actual.ref.version, expected.ref.version);
    EXPECT_EQ(actual.flags, expected.flags);
    EXPECT_EQ(actual.integrity, expected.integrity);
    for (const char* key : {"datetime_start", "datetime_end", "datetime_surface", "dt_gps_fix"})
        EXPECT_EQ(meta_time(*actual.meta.find(key)), meta_time(*expected.meta.find(key))) << key;
    for (const char* key : {"latitude", "longitude", "min_depth", "max_depth"})
        EXPECT_EQ(meta_number(*actual.meta.find(key)), meta_number(*expected.meta.find(key)))
            << key;
}

TEST(CorvexDataNetcdf, L1aRoundTrip) {
    TempDir folder;
    const CorvexData data = calibrated("L1A");
    // The folder and file names come from the reference fields, its numbers padded to four digits
    // and the time written to the second.
    const fs::path file = data.write_netcdf(folder.path());
    EXPECT_EQ(file, folder.path() / "0042.D03" / "0042_0007.20240315T093005.HA.L1A.nc");
    Warnings warnings;
    const CorvexData back = CorvexData::from_netcdf(file, warnings.handler());
    EXPECT_EQ(warnings.messages, Strings{});
    expect_same_record(data, back);
    EXPECT_EQ(back.platform, data.platform);
    for (const char* head : HEAD_KEYS)
        expect_same_table(data[head], back[head], head);
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()),
              1);
}

TEST(CorvexDataNetcdf, StoresIntegrationTimesInMillisecondsAndSignedTilts) {
    TempDir folder;
    // The nc::File below and the raw netCDF calls read the stored values directly, not through
    // from_netcdf.
    const fs::path file = calibrated("L1A").write_netcdf(folder.path(), false);
    nc::File nc = nc::File::open(file);
    // The prt head is stored in the group "portside".
    const int group = *nc::find_group(nc.id(), "portside");
    const auto int_time = nc::read_doubles(group, *nc::find_variable(group, "int_time"));
    EXPECT_EQ(int_time, (std::vector<double>{256, 512, 64}));
    EXPECT_EQ(nc::text_attribute(group, *nc::find_variable(group, "int_time"), "units"), "ms");
    const int tilt = *nc::find_variable(group, "tilt_x");
    // Tilts are stored signed, so the lower bound of valid_range is -180.
    float range[2] = {};
    ASSERT_EQ(nc_get_att_float(group, tilt, "valid_range", range), NC_NOERR);
    EXPECT_EQ(range[0], -180.0f);
    const int flags = *nc::find_variable(group, "flags");
    nc_type type = NC_NAT;
    // flag_masks is stored as unsigned int.
    ASSERT_EQ(nc_inq_atttype(group, flags, "flag_masks", &type), NC_NOERR);
    EXPECT_EQ(type, NC_UINT);
    // nc_inq_var_fill sets no_fill to 1 when the variable is written without fill values.
    int no_fill = 0;
    ASSERT_EQ(nc_inq_var_fill(group, flags, &no_fill, nullptr), NC_NOERR);
    EXPECT_EQ(no_fill, 1);
}

TEST(CorvexDataNetcdf, L1bFlaggedNoTsReadsBackWithoutTemperatureAndSalinity) {
    TempDir folder;
    // No temperature or salinity columns and NO_TS flagged; the reader then expects none and stays
    // silent.
    const CorvexData data = calibrated("L1B", false);
    const fs::path file = data.write_netcdf(folder.path());
    Warnings warnings;
    const CorvexData back = CorvexData::from_netcdf(file, warnings.handler());
    EXPECT_EQ(warnings.messages, Strings{});
    expect_same_record(data, back);
    expect_same_table(data.prt, back.prt, "prt");
    // L1B columns replace the L1A ones.
    EXPECT_FALSE(back.prt.find("PRES"));
    EXPECT_FALSE(back.prt.find("TILT_X"));
    // The mast head keeps its temperature because mast_head ignores with_ts.
    EXPECT_TRUE(back.crn.find("TEMP_VELMAR"));
}

TEST(CorvexDataNetcdf, MissingGroupsAndVariablesWarnAndBecomeNotANumber) {
    TempDir folder;
    CorvexData data = calibrated("L1B", false);
    // Without NO_TS the reader expects temp and sal, warns for each, and fills TEMP_VELMAR with
    // NaN.
    data.flags.remove("NO_TS");
    // An empty head writes no group, giving the "missing starboard data" warning and an empty stb.
    data.stb = FrameTable{};
    const fs::path file = data.write_netcdf(folder.path());
    Warnings warnings;
    const CorvexData back = CorvexData::from_netcdf(file, warnings.handler());
    const std::string name = file.filename().string();
    // Warnings arrive in reading order: portside variables before the starboard group.
    EXPECT_EQ(warnings.messages, (Strings{name + " missing portside variable 'temp'.",
                                          name + " missing portside variable 'sal'.",
                                          name + " missing starboard data."}));
    EXPECT_TRUE(back.stb.empty());
    ASSERT_TRUE(back.prt.find("TEMP_VELMAR"));
    EXPECT_TRUE(std::isnan(back.prt.at("TEMP_VELMAR").number(0)));
    // keys() lists only heads that hold data.
    EXPECT_EQ(back.keys(), (Strings{"prt", "crn"}));
}

TEST(CorvexDataNetcdf, MissingWavelengthsAndRadiometryWarn) {
    TempDir folder;
    const fs::path file = calibrated("L1A").write_netcdf(folder.path(), false);
    {
        int id = -1;
        ASSERT_EQ(nc_open(file.c_str(), NC_WRITE, &id), NC_NOERR);
        const int port = *nc::find_group(id, "portside");
        const int starboard = *nc::find_group(id, "starboard");
        EXPECT_EQ(nc_rename_var(port, *nc::find_variable(port, "wavelength"), "wl"), NC_NOERR);
        EXPECT_EQ(nc_rename_var(starboard, *nc::find_variable(starboard, "lu"), "radiance"),
                  NC_NOERR);
        ASSERT_EQ(nc_close(id), NC_NOERR);
    }
    Warnings warnings;
    const CorvexData back = CorvexData::from_netcdf(file, warnings.handler());
    const std::string name = file.filename().string();
    EXPECT_EQ(warnings.messages, (Strings{name + " missing portside variable wavelength.",
                                          name + " missing starboard no radiometric data."}));
    // Without wavelengths, channels fall back to indices 0 to 3 while the spectral group stays LU.
    EXPECT_EQ(back.prt.channels, (std::vector<Channel>{std::int64_t{0}, std::int64_t{1},
                                                       std::int64_t{2}, std::int64_t{3}}));
    EXPECT_EQ(back.prt.spectral_group, "LU");
    // Without its radiance variable, starboard keeps its rows and auxiliary columns but gets no
    // channels.
    EXPECT_TRUE(back.stb.channels.empty());
    EXPECT_EQ(back.stb.rows(), 3u);
    EXPECT_EQ(back.stb.auxiliary.size(), L1A_LU_COLS.size() - 1);
}

TEST(CorvexDataNetcdf, EmptyContainerWritesNothing) {
    TempDir folder;
    CorvexData data(Reference(7, 42, UDT, "HA", "L1A", "DM"));
    // A NAT time and a NaN latitude count as empty, so with no heads the container is empty.
    data.meta["datetime_start"] = DateTime{NAT};
    data.meta["latitude"] = std::nan("");
    EXPECT_TRUE(data.empty());
    EXPECT_FALSE(data);
    // An empty container writes nothing: empty path, no CSV paths, no dump, and no deployment
    // folder either.
    EXPECT_EQ(data.write_netcdf(folder.path()), fs::path());
    EXPECT_EQ(data.write_csv(folder.path()), std::vector<fs::path>{});
    EXPECT_EQ(data.write_dump(folder.path()), std::nullopt);
    EXPECT_TRUE(fs::is_empty(folder.path()));
    // A real latitude makes it non-empty, yet it still converts to false, so the bool conversion
    // asks more than !empty().
    data.meta["latitude"] = 21.5;
    EXPECT_FALSE(data.empty());
    EXPECT_FALSE(data);
}

TEST(CorvexData, ItemsKeysAndReferenceTime) {
    CorvexData data = calibrated("L1A");
    data.stb = FrameTable{};
    EXPECT_EQ(data.keys(), (Strings{"prt", "crn"}));
    EXPECT_EQ(data.values().size(), 2u);
    EXPECT_EQ(data.lu().size(), 1u);
    EXPECT_EQ(data.ex_keys(), Strings{"crn"});
    // ex() hands back the same crn table object that indexing does.
    EXPECT_EQ(&data["crn"], &data.ex());
    // "meta" names no head, so indexing with it throws.
    EXPECT_THROW(data["meta"], selkora::ValueError);
    EXPECT_TRUE(data);

    // dt() prefers datetime_surface. With it NAT it gives datetime_end; with that erased, a set
    // dt_gps_fix; with neither, NAT, even though datetime_start is still set.
    EXPECT_EQ(data.dt(), UDT + 600 * SECOND);
    data.meta["datetime_surface"] = DateTime{NAT};
    EXPECT_EQ(data.dt(), UDT + 123'456 * MICROSECOND);
    data.meta.erase("datetime_end");
    data.meta["dt_gps_fix"] = DateTime{UDT};
    EXPECT_EQ(data.dt(), UDT);
    data.meta.erase("dt_gps_fix");
    EXPECT_EQ(data.dt(), NAT);
}

TEST(CorvexProdNetcdf, L2RoundTripWithAncillariesProductsAndAlternatives) {
    TempDir folder;
    const CorvexProd data = products();
    const fs::path file = data.write_netcdf(folder.path());
    // A product file name adds the mode after the level.
    EXPECT_EQ(file.filename(), "0042_0007.20240315T093005.HA.L2.NRT.nc");
    EXPECT_EQ(file.parent_path().filename(), "0042.Leg-2");
    Warnings warnings;
    const CorvexProd back = CorvexProd::from_netcdf(file, warnings.handler());
    EXPECT_EQ(warnings.messages, Strings{});
    expect_same_record(data, back);
    EXPECT_EQ(meta_number(*back.meta.find("tare_pressure")), 0.25);
    // Five ancillaries come back: two series and three single values.
    EXPECT_EQ(back.anc.size(), 5u);
    const auto& es = std::get<Series>(*back.anc.find("Es"));
    EXPECT_EQ(es.wavelength, (std::vector<double>{400.0, 412.5, 443.0}));
    EXPECT_EQ(es.values, (std::vector<double>{120.5, 130.25, 140.0}));
    EXPECT_EQ(std::get<Series>(*back.anc.find("Es_unc")).values,
              (std::vector<double>{1.5, 1.25, 1.0}));
    EXPECT_EQ(meta_time(std::get<MetaValue>(*back.anc.find("datetime"))), UDT + 2 * SECOND);
    EXPECT_EQ(meta_number(std::get<MetaValue>(*back.anc.find("merra2_wind_spd"))), 7.25);
    EXPECT_EQ(back.prod.wavelength, data.prod.wavelength);
    EXPECT_EQ(back.prod.columns.size(), 2u);
    // Product columns come back at float precision, so Rrs is compared as a float.
    EXPECT_FLOAT_EQ(back.prod.columns.find("Rrs")->at(1), 0.005f);
    EXPECT_TRUE(std::isnan(back.prod.columns.find("Lu")->at(2)));
    EXPECT_EQ(meta_number(std::get<MetaValue>(*back.alt.find("qwip_score"))), 0.5);
    EXPECT_EQ(std::get<WavelengthTable>(*back.alt.find("fit")),
              std::get<WavelengthTable>(*data.alt.find("fit")));
    // Step entries are not written, so none come back.
    EXPECT_TRUE(back.step.empty());
    CorvexProd empty(Reference(7, 42, UDT, "HA", "L2", "DM"));
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.write_netcdf(folder.path()), fs::path());
}

// Refusing happens during the write, and the deployment folder is still created.
TEST(CorvexProdNetcdf, EntriesWithoutVariableAreRefused) {
    TempDir folder;
    CorvexProd data = products();
    data.anc["not_a_variable"] = MetaValue(1.0);
    EXPECT_THROW(data.write_netcdf(folder.path()), selkora::ValueError);
    // No file, not even a temporary one, is left behind.
    EXPECT_TRUE(fs::is_empty(folder.path() / "0042.Leg-2"));
}

TEST(ProductFiles, LevelsNeitherContainerHoldsAreRefused) {
    TempDir folder;
    CorvexData data = calibrated("L1A");
    // L0B is a level neither container holds; writing it succeeds, but reading its global
    // attributes warns and throws.
    data.ref.level = "L0B";
    const fs::path file = data.write_netcdf(folder.path());
    Warnings warnings;
    nc::File nc = nc::File::open(file);
    EXPECT_THROW(read_global_attributes(nc.id(), std::nullopt, warnings.handler()),
                 selkora::ValueError);
    EXPECT_EQ(warnings.messages, Strings{"Data level not supported."});
}

TEST(ProductFiles, UnsafeDeploymentNamesAreRefused) {
    TempDir folder;
    CorvexData data = calibrated("L1A");
    // Parent steps and separators in the deployment are refused by each writer.
    data.ref.deployment = std::string("/../../x");
    EXPECT_THROW(data.write_netcdf(folder.path()), selkora::ValueError);
    EXPECT_THROW(data.write_csv(folder.path()), selkora::ValueError);
    // With deployment 1, folder D01 is created before the site "a/" is refused, which the final
    // count of one entry shows.
    data.ref.deployment = std::int64_t{1};
    data.ref.site = "a/";
    EXPECT_THROW(data.write_netcdf(folder.path()), selkora::ValueError);
    EXPECT_THROW(data.write_csv(folder.path(), true), selkora::ValueError);
    EXPECT_THROW(data.write_dump(folder.path()), selkora::ValueError);
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(folder.path()),
                            fs::recursive_directory_iterator()),
              1); // the deployment folder D01 only
}

// Splits on CR LF; a tail without one fails the test and is dropped, and empty text gives no
// lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "lines end in CR LF";
        if (end == std::string::npos)
            break;
        out.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return out;
}

TEST(CorvexDataCsv, MetaAndHeadFiles) {
    TempDir folder;
    CorvexData data = calibrated("L1A");
    data.stb = FrameTable{};
    // The comma forces this value into quotes in the meta CSV.
    data.meta["site_name"] = std::string("Kaneohe, Oahu");
    data.meta["profile"] = std::int64_t{12};
    const auto files = data.write_csv(folder.path());
    const fs::path dir = folder.path() / "0042.D03";
    const std::string base = "0042_0007.20240315T093005.HA.L1A";
    EXPECT_EQ(files, (std::vector<fs::path>{dir / (base + ".meta.csv"), dir / (base + ".prt.csv"),
                                            dir / (base + ".crn.csv")}));
    // Numbers get four decimals, times microseconds, a NAT time an empty value, and the flags 32
    // binary digits.
    EXPECT_EQ(lines(read_file(files[0])),
              (Strings{"datetime_start,2024-03-15T09:30:03.000250Z",
                       "datetime_end,2024-03-15T09:30:05.123456Z", "latitude,21.5000",
                       "longitude,-158.2500", "min_depth,0.5000", "max_depth,120.0000",
                       "datetime_surface,2024-03-15T09:40:05.000000Z", "dt_gps_fix,",
                       "site_name,\"Kaneohe, Oahu\"", "profile,12",
                       "flags,00000000000000000000000000000100"}));
    const auto prt = lines(read_file(files[1]));
    ASSERT_EQ(prt.size(), 5u);
    // The group name repeats once per channel, then its uncertainty block does; the second line
    // gives wavelengths only under spectral columns.
    EXPECT_EQ(prt[0], "SAMPLE,DATETIME,PRES,HEADING,TILT_X,TILT_Y,INTTIME_LU,TEMP_SPEC,FLAGS,"
                      "LU,LU,LU,LU,LU_UNC,LU_UNC,LU_UNC,LU_UNC");
    EXPECT_EQ(prt[1], ",,,,,,,,,350.5,400.0,412.25,700.0,350.5,400.0,412.25,700.0");
    // The NaN spectrum value prints as an empty field; LU_UNC values are 1/64 of LU.
    EXPECT_EQ(prt[2], "3,2024-03-15T09:30:05.123456Z,12.5,-12.5,-1.5,-170.5,0.256,20.5,0,"
                      "0.125,,0.375,0.5,0.001953125,0.00390625,0.005859375,0.0078125");
    // The third data row: SAMPLE 1, an empty DATETIME for NAT, then PRES 0.5.
    EXPECT_EQ(prt[4].substr(0, 4), "1,,0");
    const auto crn = lines(read_file(files[2]));
    EXPECT_EQ(crn[0], "FRAME_COUNTER,DATETIME,FLAGS,ES,ES,ES,ES,ES_UNC,ES_UNC,ES_UNC,ES_UNC");

    // With these arguments, the prt content's first line is the first data row with a leading 0,
    // and stb is still skipped, leaving three entries.
    const auto bare = data.csv_contents(true, false);
    ASSERT_EQ(bare.size(), 3u);
    EXPECT_EQ(lines(bare[1].second)[0].substr(0, 33), "0,3,2024-03-15T09:30:05.123456Z,1");
}

TEST(CorvexDataCsv, ZipHoldsTheFilesByName) {
    TempDir folder;
    const CorvexData data = calibrated("L1A");
    // With these arguments, one zip named after the file base is written straight into the folder,
    // with no deployment folder.
    const auto files = data.write_csv(folder.path(), true, false, true, false);
    const fs::path archive = folder.path() / "0042_0007.20240315T093005.HA.L1A.zip";
    EXPECT_EQ(files, std::vector<fs::path>{archive});
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
    int error = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(zip, nullptr);
    Strings names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i)
        names.emplace_back(zip_get_name(zip, static_cast<zip_uint64_t>(i), 0));
    zip_close(zip);
    const std::string base = "0042_0007.20240315T093005.HA.L1A";
    EXPECT_EQ(names, (Strings{base + ".meta.csv", base + ".prt.csv", base + ".stb.csv",
                              base + ".crn.csv"}));
}

TEST(Dump, BothContainersComeBackWhole) {
    TempDir folder;
    const CorvexData data = calibrated("L1B");
    const auto file = data.write_dump(folder.path());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->filename(), "0042_0007.20240315T093005.HA.L1B.crvxdump");
    const CorvexData back = CorvexData::read_dump(*file);
    expect_same_record(data, back);
    // The cast compares the whole Reference with operator==, beyond the fields expect_same_record
    // checks.
    EXPECT_EQ(static_cast<const ProfileRecord&>(back).ref, data.ref);
    EXPECT_EQ(back.platform, data.platform);
    for (const char* head : HEAD_KEYS)
        expect_same_table(data[head], back[head], head);

    const CorvexProd prod = products();
    const auto prod_file = prod.write_dump(folder.path() / "products.dump");
    const CorvexProd prod_back = CorvexProd::read_dump(*prod_file);
    EXPECT_EQ(prod_back.anc, prod.anc);
    EXPECT_EQ(prod_back.alt, prod.alt);
    EXPECT_EQ(prod_back.step, prod.step);
    // The dump keeps doubles, so 0.006 matches exactly, unlike the float netCDF.
    EXPECT_EQ(prod_back.prod.columns.find("Rrs")->at(2), 0.006);

    // A dump of the other kind, a cut one or any other file is refused.
    EXPECT_THROW(CorvexProd::read_dump(*file), selkora::ValueError);
    const std::string content = read_file(*file);
    // Half of a valid dump, written as a cut file.
    std::ofstream(folder.path() / "cut", std::ios::binary) << content.substr(0, content.size() / 2);
    EXPECT_THROW(CorvexData::read_dump(folder.path() / "cut"), selkora::ValueError);
}

} // namespace
} // namespace corvex
