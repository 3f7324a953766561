// The Meridane-format driver: setup from definition files and archives, the plotted variables,
// and the frame loop from the interface to the raw and products files.
#include "codecs/meridane/errors.h"
#include "common/errors.h"
#include "meridane_test_support.h"
#include "zip_archive.h"

using namespace selkora;
using namespace meridane_frames;

namespace {

std::vector<std::string> tree(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(std::filesystem::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST_F(MeridaneTest, SetsItselfUpFromDefinitionFiles) {
    auto driver = make(cfg(List{(FIXTURES / "hpl.cal").string(), (FIXTURES / "hed.cal").string()},
                           List{false, true}));
    EXPECT_EQ(driver->name(), "HyperOCR 0042");
    EXPECT_EQ(driver->default_serial_baudrate, 57600) << "the first definition's DATARATE";
    EXPECT_EQ(driver->default_serial_timeout, 5.0);
    EXPECT_TRUE(driver->cal().cal().find("MRDHED0001")->immersed);
    EXPECT_FALSE(driver->cal().cal().find("MRDHPL0001")->immersed);
    // spectrum traces in registration order, metadata rows alphabetical
    EXPECT_EQ(driver->spectrum_plot_trace_names, (std::vector<std::string>{"MRDHPL0001 LU"}));
    // There is one x-value list per spectrum trace. Only the hpl definition yields a trace,
    // holding its three channel wavelengths.
    EXPECT_EQ(driver->spectrum_plot_x_values,
              (std::vector<std::vector<double>>{{412.35, 443.10, 490.00}}));
    using Row = std::pair<std::string, std::vector<std::string>>;
    // The hed row comes first even though hed.cal was listed second. Each row holds that
    // definition's non-channel fields in frame order.
    EXPECT_EQ(driver->widget_metadata_keys,
              (std::vector<Row>{{"MRDHED0001", {"PRES", "TILT_X", "MODE"}},
                                {"MRDHPL0001", {"INTTIME_LU", "TEMP_SPEC", "STATUS"}}}));
    // Each metadata row gets its own frame counter, and all of them start at zero.
    EXPECT_EQ(driver->widget_metadata_frame_counters, (std::vector<std::int64_t>{0, 0}));
    // Names follow each definition's frame fields in the order the files were given. Each
    // definition's list ends with its CHECK_SUM, and channels carry their wavelength with two
    // decimals.
    EXPECT_EQ(driver->widget_active_timeseries_variables_names,
              (std::vector<std::string>{
                  "MRDHPL0001_INTTIME_LU", "MRDHPL0001_LU_412.35", "MRDHPL0001_LU_443.10",
                  "MRDHPL0001_LU_490.00", "MRDHPL0001_TEMP_SPEC", "MRDHPL0001_STATUS",
                  "MRDHPL0001_CHECK_SUM", "MRDHED0001_PRES", "MRDHED0001_TILT_X", "MRDHED0001_MODE",
                  "MRDHED0001_CHECK_SUM"}));
    // With three channels the middle one is preselected: index 1 of 412.35, 443.10 and 490.00.
    EXPECT_EQ(*driver->widget_active_timeseries_variables_selected,
              (std::vector<std::string>{"MRDHPL0001_LU_443.10"}));
    // The selected name unpacks into header, field and the channel's index within LU, which is 1
    // for 443.10.
    EXPECT_EQ(driver->active_timeseries_variables,
              (std::vector<TimeseriesVariable>{{"MRDHPL0001", "LU", 1}}));
    // the driver table builds it
    auto built = make_instrument("u2", fixture_cfg(), signal_set);
    EXPECT_NE(dynamic_cast<Meridane*>(built.get()), nullptr);
}

// Each bad entry must throw with exactly the given message. If make returns normally, the case is
// recorded as a failure.
TEST_F(MeridaneTest, RefusesEntriesItCannotLog) {
    const std::string hpl = (FIXTURES / "hpl.cal").string();
    // This is a copy of the working fixture entry with only the immersed key removed.
    Map missing = fixture_cfg();
    missing.erase("immersed");
    struct Case {
        const char* what;
        Map entry;
        std::string message;
    };
    // The flag count must equal the file count in both directions. A tdf_files value that is
    // neither a list nor a string is refused.
    const Case cases[] = {
        {"missing key", missing, "Missing field immersed"},
        {"wrong extension", cfg(List{hpl, "notes.txt"}, List{false, false}),
         "File extension incorrect: notes.txt"},
        {"fewer flags", cfg(List{hpl, hpl}, List{false}),
         "Expect one immersed flag per tdf/cal file."},
        {"more flags", cfg(List{hpl}, List{false, true}),
         "Expect one immersed flag per tdf/cal file."},
        {"number", cfg(3, List{}), "Expect list or str for tdf_files"},
    };
    // Any std::exception is caught, so only the message text decides whether the case passes.
    for (const auto& c : cases) {
        try {
            make(c.entry);
            ADD_FAILURE() << c.what;
        } catch (const std::exception& e) {
            EXPECT_EQ(e.what(), c.message) << c.what;
        }
    }
}

// The archive mixes definitions with a resource-fork copy, a text file and an upper-case extension
// in a subfolder. Only the three real definitions may be registered.
TEST_F(MeridaneTest, ReadsTheDefinitionMembersOfASipArchive) {
    const std::filesystem::path sip = dir.path() / "package.sip";
    make_zip(sip, {{"hpl.cal", read_all(FIXTURES / "hpl.cal")},
                   {"._hpl.cal", "resource fork"},
                   {"readme.txt", "notes"},
                   {"sub/hed.CAL", read_all(FIXTURES / "hed.cal")},
                   {"ylz.tdf", read_all(FIXTURES / "ylz.tdf")}});
    // The three flags go to hpl, hed and ylz in that order, which is both their archive order and
    // their sorted order.
    auto driver = make(cfg(sip.string(), List{true, false, true}));
    const auto& definitions = driver->cal().cal();
    ASSERT_EQ(definitions.size(), 3u);
    EXPECT_TRUE(definitions.find("MRDHPL0001")->immersed);
    EXPECT_FALSE(definitions.find("MRDHED0001")->immersed);
    EXPECT_TRUE(definitions.find("MRDYLZ0123")->immersed);
    // The member's subfolder is kept below the extraction folder.
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "package" / "sub" / "hed.CAL"))
        << "extracted into the folder named after the archive";

    // Two flags for the archive's three definitions is refused, just as with listed files.
    EXPECT_THROW(make(cfg(sip.string(), List{true, false})), ValueError) << "one flag short";

    // The only .cal member here is dot-hidden, so it must not count as a definition, and the
    // archive is reported as empty.
    const std::filesystem::path empty = dir.path() / "empty.sip";
    make_zip(empty, {{"readme.txt", "notes"}, {".hidden.cal", "x"}});
    try {
        make(cfg(empty.string(), List{}));
        ADD_FAILURE();
    } catch (const meridane::CalibrationFileEmptyError& e) {
        EXPECT_STREQ(e.what(), "No calibration file found in sip");
    }
}

// One member path climbs out with "../", so the whole archive is refused.
TEST_F(MeridaneTest, RefusesAHostileArchiveWithoutWritingAnything) {
    const std::filesystem::path sip = dir.path() / "hostile.sip";
    make_zip(sip, {{"hpl.cal", read_all(FIXTURES / "hpl.cal")}, {"../escape.cal", "x"}});
    EXPECT_THROW(make(cfg(sip.string(), List{false, false})), meridane::CalibrationFileError);
    // Nothing is extracted, not even the good hpl.cal member before it. The folder holds only the
    // archive itself.
    EXPECT_EQ(tree(dir.path()), (std::vector<std::string>{"hostile.sip"}));
    EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "escape.cal"));
}

// The profiler definition has no LU channels, only TILT Y, TILT X and PRES, in that frame order.
TEST_F(MeridaneTest, PreselectsVariablesByTheShapeOfTheDefinitions) {
    const auto profiler = dir.path() / "mpr.tdf";
    std::ofstream(profiler) << "VLF_INSTRUMENT MRDMPR0007 '' 10 AS 0 NONE\n"
                               "FIELD NONE ',' 1 AS 0 DELIMITER\nTILT Y 'deg' V AF 0 COUNT\n"
                               "FIELD NONE ',' 1 AS 0 DELIMITER\nTILT X 'deg' V AF 0 COUNT\n"
                               "FIELD NONE ',' 1 AS 0 DELIMITER\nPRES NONE 'dbar' V AF 0 COUNT\n"
                               "TERMINATOR NONE '\\x0d\\x0a' 2 AS 0 DELIMITER\n";
    struct Case {
        const char* what;
        std::vector<std::filesystem::path> files;
        std::vector<std::string> selected;
    };
    // For 180 channels from 350 nm in 1 nm steps, index 90 is 440.00. For step 0.3, 490 nm lies at
    // index 466.67; index 467 (490.10) is 0.10 away while 466 (489.80) is 0.20 away. When the
    // profiler is present, hpl's middle channel is not selected.
    const Case cases[] = {
        {"180 channels: the middle one",
         {write_definition(dir.path(), "MRDYLZ0180", 180)},
         {"MRDYLZ0180_LU_440.00"}},
        {"2048 channels with D after the prefix: none",
         {write_definition(dir.path(), "MRDYDZ0001", 2048, 0.3)},
         {}},
        {"2048 channels: nearest 490 nm and pressure",
         {write_definition(dir.path(), "MRDYLZ0001", 2048, 0.3)},
         {"MRDYLZ0001_LU_490.10", "MRDYLZ0001_PRES"}},
        {"profiler frame: pressure, then tilts",
         {FIXTURES / "hpl.cal", profiler},
         {"MRDMPR0007_PRES", "MRDMPR0007_TILT_X", "MRDMPR0007_TILT_Y"}},
    };
    // Every file gets a false flag so the counts match and only the selection differs between
    // cases.
    for (const auto& c : cases) {
        List files, flags;
        for (const auto& file : c.files) {
            files.emplace_back(file.string());
            flags.emplace_back(false);
        }
        auto driver = make(cfg(files, flags));
        EXPECT_EQ(*driver->widget_active_timeseries_variables_selected, c.selected) << c.what;
    }
}

// The fixture entry also registers ylz.tdf, whose middle channel is preselected next to hpl's.
TEST_F(MeridaneTest, UnpacksVariableNamesAndChangesTheSelection) {
    auto driver = make(fixture_cfg());
    // The index is the channel's position among the LU wavelengths, found by matching the
    // wavelength text.
    EXPECT_EQ(driver->active_timeseries_unpack_variable_name("MRDHPL0001_LU_412.35"),
              (TimeseriesVariable{"MRDHPL0001", "LU", 0}));
    EXPECT_EQ(driver->active_timeseries_unpack_variable_name("MRDHPL0001_LU_490.00"),
              (TimeseriesVariable{"MRDHPL0001", "LU", 2}));
    // A field that is not a channel unpacks with index 0.
    EXPECT_EQ(driver->active_timeseries_unpack_variable_name("MRDHPL0001_TEMP_SPEC"),
              (TimeseriesVariable{"MRDHPL0001", "TEMP_SPEC", 0}));
    // A wavelength the definition does not have is refused.
    EXPECT_THROW(driver->active_timeseries_unpack_variable_name("MRDHPL0001_LU_500.00"),
                 ValueError);

    // Clearing the reset flag first lets the test see that a change sets it again.
    driver->active_timeseries_variables_reset = false;
    driver->update_active_timeseries_variables("MRDHED0001_PRES", true);
    // Selecting a name that is already selected adds no second copy and leaves the list as it is.
    driver->update_active_timeseries_variables("MRDHED0001_PRES", true); // no change
    EXPECT_EQ(*driver->widget_active_timeseries_variables_selected,
              (std::vector<std::string>{"MRDHPL0001_LU_443.10", "MRDYLZ0123_LU_443.0",
                                        "MRDHED0001_PRES"}));
    EXPECT_TRUE(driver->active_timeseries_variables_reset);
    // Deselecting removes the name from both the widget list and the unpacked variables, leaving
    // ylz's 443.0 at its index 1.
    driver->update_active_timeseries_variables("MRDHPL0001_LU_443.10", false);
    EXPECT_EQ(
        driver->active_timeseries_variables,
        (std::vector<TimeseriesVariable>{{"MRDYLZ0123", "LU", 1}, {"MRDHED0001", "PRES", 0}}));
}
