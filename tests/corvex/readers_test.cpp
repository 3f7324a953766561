// Every reader on the committed recordings of tests/fixtures/corvex/make_fixtures.py.
#include "corvex/corvex.h"
#include "corvex/errors.h"
#include "corvex/timestamps.h"
#include "corvex_test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <fstream>
#include <functional>

namespace corvex {
namespace {

using namespace corvex::testing;

// A null becomes NAT, so missing times compare equal to the readers' not-a-time.
std::vector<std::int64_t> ints(const selkora::Value& list) {
    std::vector<std::int64_t> out;
    for (const auto& v : list.as_list())
        out.push_back(v.is_null() ? NAT : v.as_int());
    return out;
}

TEST(InternalMemoryReader, ReadsHeadsByExtensionSkipsIdleFramesAndStopsAtTheEndMarker) {
    const auto expected = fixture_json("expected.json").at("pfw").as_map();
    // Three files, one per head; the table keys come out in file order as stb, prt and crn.
    auto [tables, meta] = Corvex::read_pfw_internal({FIXTURES / "pfw" / "LOG_SBD0001.dat",
                                                     FIXTURES / "pfw" / "PROFILE.PRT",
                                                     FIXTURES / "pfw" / "PROFILE.QUILLET"});
    EXPECT_EQ(keys(tables), (std::vector<std::string>{"stb", "prt", "crn"}));
    const auto& stb = *tables.find("stb");
    const auto& want = expected.at("stb").as_map();
    ASSERT_EQ(stb.rows(), 2u);
    EXPECT_EQ(stb.at("INTTIME_LU").ints, ints(want.at("INTTIME_LU")));
    // LU_0 of row 0 and LU_2047 of row 1 check both ends of the 2048 raw channels.
    EXPECT_EQ(channel(stb, 0, 0), want.at("LU_0").as_list()[0].as_int());
    EXPECT_EQ(channel(stb, 1, 2047), want.at("LU_2047").as_list()[1].as_int());
    EXPECT_TRUE(stb.integer_counts);
    EXPECT_EQ(stb.at("TEMP_SPEC").ints[0], 2150);
    EXPECT_EQ(stb.at("SPEC_MAX").ints[0], 2000);
    EXPECT_EQ(tables.find("crn")->spectral_group, "E?");
    EXPECT_EQ(tables.find("crn")->row(1)[3], 41);
    EXPECT_EQ(meta.at("stb").as_map().at("valid_frames").as_int(), 2);
    EXPECT_EQ(meta.at("stb").as_map().at("file_name").as_text(), "pfw/LOG_SBD0001.dat");
    // Metadata is keyed by head and holds the valid frame count, the file name relative to the
    // fixtures and the file size in bytes.
    EXPECT_EQ(meta.at("crn").as_map().at("file_size").as_int(), 48);

    // format_timestamp builds DATETIME, places it first among the auxiliary columns and removes
    // TIME_SEC.
    format_timestamp(tables);
    EXPECT_EQ(tables.find("stb")->at("DATETIME").ints, ints(want.at("DATETIME")));
    EXPECT_EQ(tables.find("stb")->auxiliary.front().key, "DATETIME");
    EXPECT_FALSE(tables.find("stb")->find("TIME_SEC"));
}

TEST(InternalMemoryReader, LuClocksNeverSetMoveOntoTheMastSensorClock) {
    const auto expected = fixture_json("expected.json").at("pfw").as_map();
    auto [tables, meta] = Corvex::read_pfw_internal(
        {FIXTURES / "pfw" / "PROFILE.PRT", FIXTURES / "pfw" / "PROFILE.QUILLET"});
    format_timestamp(tables);
    // The newest port frame takes the mast sensor's last time.
    fix_timestamp(tables, "profile");
    EXPECT_EQ(tables.find("prt")->at("DATETIME").ints,
              ints(expected.at("prt").as_map().at("DATETIME_fixed")));
}

TEST(InternalMemoryReader, ASecondFileOfAHeadAppendsAndGetsItsOwnMetadataKey) {
    auto [tables, meta] = Corvex::read_pfw_internal(
        {FIXTURES / "pfw" / "PROFILE.PRT", FIXTURES / "pfw" / "PROFILE.PRT"});
    // Reading the same file twice doubles the rows to 4, and the second file's metadata goes under
    // prt1, so the first file's is kept.
    EXPECT_EQ(tables.find("prt")->rows(), 4u);
    EXPECT_TRUE(meta.contains("prt1"));
    // A frame-stream file given to the internal-memory reader raises ValueError.
    EXPECT_THROW(Corvex::read_pfw_internal({FIXTURES / "frames.bin"}), selkora::ValueError);
}

TEST(FrameStreamReader, CountsDamageAndFindsTheFrameInsideADamagedOne) {
    const auto expected = fixture_json("expected.json").at("frames").as_map();
    // The expected counts of valid, invalid and ignored material come from the fixture script's
    // JSON.
    const auto [tables, meta] = Corvex::read_rudics(FIXTURES / "frames.bin");
    EXPECT_EQ(keys(tables), selkora::to_text_list(expected.at("tables")));
    EXPECT_EQ(meta.at("valid_frames"), expected.at("valid_frames"));
    EXPECT_EQ(meta.at("invalid_frames"), expected.at("invalid_frames"));
    EXPECT_EQ(meta.at("ignored_bytes").as_int(), expected.at("ignored_bytes").as_int());
    EXPECT_EQ(channel(*tables.find("MRDYDZ1001"), 0, 5), expected.at("MRDYDZ1001_LU_5").as_int());
    const FrameTable& binary = *tables.find("MRDXLZ1001");
    EXPECT_EQ(channel(binary, 0, 2047), expected.at("MRDXLZ1001_LU_2047").as_int());
    // Binary frame fields are typed: TIMEFIELD is a double and TAG an integer. The text frame's
    // TAG stays text, and its terminator is not kept as a column.
    EXPECT_DOUBLE_EQ(binary.at("TIMEFIELD").doubles[0], 13.5);
    EXPECT_EQ(binary.at("TAG").ints[0], 42);
    EXPECT_EQ(tables.find("MRDYLZ1001")->at("TAG").texts[0], "42");
    EXPECT_EQ(tables.find("MRDYLZ1001")->at("CHECK_SUM").ints[0], 77);
    EXPECT_FALSE(tables.find("MRDYLZ1001")->find("TERMINATOR"));
    EXPECT_EQ(tables.find("MRDDI40042")->spectral_group, "E?");
    // The mast frame's TIMER is read as a double of seconds.
    EXPECT_DOUBLE_EQ(tables.find("MRDDI40042")->at("TIMER").doubles[0], 1612180800.0);
}

TEST(FrameStreamReader, FreeFallMemorySkipsItsRegistration) {
    std::vector<std::string> warnings;
    // ffw.bin carries its registration and gives four tables without a warning. frames.bin lacks
    // it, so the same call warns once.
    const auto [tables, meta] = Corvex::read_ffw_internal(
        FIXTURES / "ffw.bin", [&](const std::string& w) { warnings.push_back(w); });
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(tables.size(), 4u);
    Corvex::read_ffw_internal(FIXTURES / "frames.bin",
                              [&](const std::string& w) { warnings.push_back(w); });
    EXPECT_EQ(warnings, std::vector<std::string>{"Invalid file registration."});
}

TEST(FrameStreamReader, SelkoraLogsCarryTheTimeOfEveryFrameAndNotATimeWhenCut) {
    const auto expected = fixture_json("expected.json").at("selkora").as_map();
    auto [tables, meta] = Corvex::read_selkora(FIXTURES / "selkora.raw");
    EXPECT_EQ(keys(tables), selkora::to_text_list(expected.at("tables")));
    const FrameTable& light = *tables.find("MRDYLZ1001");
    // The external time is appended as the last auxiliary column of the light frame.
    EXPECT_EQ(light.auxiliary.back().key, "EXTERNAL_TIMESTAMP");
    EXPECT_EQ(light.at("EXTERNAL_TIMESTAMP").ints,
              ints(expected.at("EXTERNAL_TIMESTAMP_MRDYLZ1001")));
    EXPECT_EQ(meta.at("ignored_bytes").as_int(), 0);
    format_timestamp(tables);
    EXPECT_EQ(tables.find("MRDYLZ1001")->at("DATETIME").ints,
              ints(expected.at("DATETIME_MRDYLZ1001")));
    // format_time prints UTC with microseconds and a Z suffix.
    EXPECT_EQ(format_time(tables.find("MRDYLZ1001")->at("DATETIME").ints[0]),
              "2021-02-01T13:30:00.000000Z");
}

TEST(BenchReader, ReadsTextFramesAndIgnoresWhatIsNotOne) {
    const auto expected = fixture_json("expected.json").at("tiller").as_map();
    // Lines that are not text frames are counted in ignored_lines rather than failing the read.
    const auto [tables, meta] = Corvex::read_tiller(FIXTURES / "tiller.txt");
    EXPECT_EQ(keys(tables), selkora::to_text_list(expected.at("tables")));
    EXPECT_EQ(meta.at("valid_frames"), expected.at("valid_frames"));
    EXPECT_EQ(meta.at("ignored_lines"), expected.at("ignored_lines"));
    EXPECT_EQ(meta.at("record_start"), expected.at("record_start"));
    EXPECT_EQ(tables.find("MRDYLZ1001")->at("EXTERNAL_TIMESTAMP").ints,
              ints(expected.at("EXTERNAL_TIMESTAMP_MRDYLZ1001")));
}

TEST(Vectorize, GroupsFramesByHeaderAndChecksTheTimes) {
    const auto definitions = Corvex::telemetry_definition();
    // Each frame starts with four values, TIMER 0.5 and the rest 1. It is then padded to 10 values
    // with its own marker 7, 8 or 9, so CHECK_SUM shows which frames a table holds.
    std::vector<meridane::RawValue> values(4, std::int64_t{1});
    values[0] = 0.5; // TIMER
    std::vector<FrameContainer> frames{
        {"MRDDI40042", values}, {"MRDDI40043", values}, {"MRDDI40042", values}};
    frames[0].data.resize(10, std::int64_t{7});
    frames[1].data.resize(10, std::int64_t{8});
    frames[2].data.resize(10, std::int64_t{9});
    // Frames are grouped by header in first-seen order. The first and third frames form MRDDI40042
    // and keep their external times 1 and NAT.
    const auto tables = Corvex::vectorize_data(definitions, frames, std::vector<TimeNs>{1, 2, NAT});
    EXPECT_EQ(keys(tables), (std::vector<std::string>{"MRDDI40042", "MRDDI40043"}));
    EXPECT_EQ(tables.find("MRDDI40042")->at("EXTERNAL_TIMESTAMP").ints,
              (std::vector<TimeNs>{1, NAT}));
    EXPECT_EQ(tables.find("MRDDI40042")->at("CHECK_SUM").ints, (std::vector<std::int64_t>{7, 9}));
    try {
        // One timestamp for three frames raises IndexError.
        Corvex::vectorize_data(definitions, frames, std::vector<TimeNs>{1});
        FAIL() << "no error";
    } catch (const selkora::IndexError& e) {
        EXPECT_STREQ(e.what(), "frames and external_timestamp lists must be the same length.");
    }
}

TEST(TelemetryDefinition, KnowsTwoFormatsBuiltAfreshOrShared) {
    using Definitions = std::map<std::string, meridane::Parser>;
    // Freshly built and shared definitions must give the same answers for both formats and the
    // same error for an unknown one.
    const std::vector<std::function<Definitions(const std::string&)>> sources = {
        [](const std::string& format) { return Corvex::telemetry_definition(format); },
        [](const std::string& format) { return Corvex::shared_telemetry_definition(format); }};
    for (const auto& definitions_of : sources) {
        const auto meridane = definitions_of("meridane");
        EXPECT_EQ(meridane.size(), 7u);
        EXPECT_EQ(meridane.at("MRDXCZ").frame_length, 4169);
        EXPECT_EQ(meridane.at("MRDYDZ").frame_header, "MRDYDZ");
        const auto internal = definitions_of("internal");
        EXPECT_EQ(internal.at("LU").frame_length, 4160);
        EXPECT_EQ(internal.at("E?").frame_length, 24);
        try {
            definitions_of("other");
            FAIL() << "no error";
        } catch (const selkora::ValueError& e) {
            EXPECT_STREQ(e.what(), "Unsupported telemetry definition format.");
        }
    }
    // Both calls return the same address, so the shared definitions are one object.
    EXPECT_EQ(&Corvex::shared_telemetry_definition("internal"),
              &Corvex::shared_telemetry_definition("internal"));
}

// Four line feeds once took a second a read (every read built the definitions anew); six bytes
// without a header once sent the frame search past the end of the file.
TEST(Readers, AFileWithoutFramesGivesNoTable) {
    TempDir dir;
    const std::filesystem::path path = dir.path() / "P.PRT";
    // Three contents, none holding a frame. Each reader gives no table, the selkora reader counts
    // every byte as ignored, and the internal-memory reader still yields an empty prt table.
    for (const std::string content :
         {"\n\n\n\n", "\xff\xff\xff\xff\n\n", "==\xf7\xff\xff\xff no frame here"}) {
        // The file is rewritten for each content in binary mode, so its bytes are kept as given.
        std::ofstream(path, std::ios::binary) << content;
        EXPECT_TRUE(Corvex::read_rudics(path).first.empty());
        const auto [tables, meta] = Corvex::read_selkora(path);
        EXPECT_TRUE(tables.empty());
        EXPECT_EQ(meta.at("ignored_bytes").as_int(), static_cast<long long>(content.size()));
        EXPECT_TRUE(Corvex::read_tiller(path).first.empty());
        EXPECT_EQ(Corvex::read_pfw_internal({path}).first.find("prt")->rows(), 0u);
    }
}

TEST(FrameStreamReader, BytesWithoutAHeaderAfterTheLastFrameAreIgnored) {
    TempDir dir;
    const std::filesystem::path path = dir.path() / "frames.bin";
    std::ofstream(path, std::ios::binary)
        << read_file(FIXTURES / "frames.bin") << "\xff\xff\xff\xff\n\n";
    const auto [tables, meta] = Corvex::read_rudics(path);
    const auto [expected_tables, expected] = Corvex::read_rudics(FIXTURES / "frames.bin");
    EXPECT_EQ(keys(tables), keys(expected_tables));
    EXPECT_EQ(meta.at("valid_frames"), expected.at("valid_frames"));
    EXPECT_EQ(meta.at("ignored_bytes").as_int(), expected.at("ignored_bytes").as_int() + 6);
}

// Each test works on its own copy of the calibration fixtures, so changes such as appending to
// Properties.txt do not reach other tests.
class CalibrationPackage : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy(FIXTURES / "cal", dir_.path(),
                              std::filesystem::copy_options::recursive);
    }
    TempDir dir_;
};

TEST_F(CalibrationPackage, PropertiesAreReadFromAFolderAFileBesideItOrAnArchive) {
    const std::filesystem::path folder = dir_.path() / "CRVX0012";
    std::filesystem::path beside = dir_.path() / "CRVX0012.txt";
    // A file named after the package and lying beside its folder resolves to the same package as
    // the folder and the archive.
    std::ofstream(beside) << "x";
    const std::filesystem::path archive = dir_.path() / "archive" / "CRVX0012.sip";
    std::filesystem::create_directories(archive.parent_path());
    std::filesystem::copy(dir_.path() / "CRVX0012.sip", archive);
    for (const auto& path : {folder, beside, archive}) {
        const Corvex c = Corvex::from_cal_properties(path);
        // to_string lists each head with its zero-padded serial; for all three paths, path_to_cal
        // ends in CRVX0012.
        EXPECT_EQ(c.to_string(), "<Corvex 12: <prt 1001>, <stb 1002>, <crn 0042>>") << path;
        EXPECT_DOUBLE_EQ(c.pres_tare, 0.25);
        EXPECT_DOUBLE_EQ(c.lu_voffset, 0.9);
        EXPECT_DOUBLE_EQ(c.lu_hoffset, 0.5207);
        EXPECT_EQ(c.path_to_cal->filename(), "CRVX0012");
        EXPECT_EQ(*c.map_cal.at("crn"), "MRDDI40042");
    }
}

TEST_F(CalibrationPackage, MissingOrMalformedPropertiesAreReported) {
    const auto message = [](const std::filesystem::path& path) -> std::string {
        try {
            Corvex::from_cal_properties(path);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "no error";
    };
    std::filesystem::create_directories(dir_.path() / "empty");
    // An empty folder and a missing archive each produce their own message.
    EXPECT_EQ(message(dir_.path() / "empty"), "Properties.txt not found in calibration directory.");
    EXPECT_EQ(message(dir_.path() / "none.sip"),
              "File not found: " + (dir_.path() / "none.sip").string() + ".");
    // A line with two equals signs makes Properties.txt invalid.
    std::ofstream(dir_.path() / "CRVX0012" / "Properties.txt", std::ios::app) << "A=1=2\n";
    EXPECT_EQ(message(dir_.path() / "CRVX0012"), "Invalid Properties.txt");
    // The missing Properties.txt is raised as FileNotFoundError in particular.
    EXPECT_THROW(Corvex::from_cal_properties(dir_.path() / "empty"), FileNotFoundError);
}

TEST(CorvexObject, ParametersRoundTripAndNameTheHeads) {
    CorvexParameters p;
    p.sn = 7;
    p.prt_head_sn = 1001;
    p.stb_head_sn = 1002;
    p.pitch_offset = 1.5;
    p.filename = "/cal/CRVX0007";
    const Corvex c(p);
    EXPECT_EQ(c.to_string(), "<Corvex 7: <prt 1001>, <stb 1002>>");
    // No mast head serial is set, so the mast type stays E? and map_cal's crn entry is empty.
    EXPECT_EQ(c.crn_head_type(), "E?");
    // is_lu_cal accepts the Lu name of starboard head 1002 and refuses that of an unknown 1003.
    EXPECT_TRUE(c.is_lu_cal("MRDYLZ1002"));
    EXPECT_FALSE(c.is_lu_cal("MRDYLZ1003"));
    EXPECT_EQ(*c.map_cal.at("prt"), "MRD__Z1001");
    EXPECT_FALSE(c.map_cal.at("crn"));
    // get_parameters and from_parameters round-trip: the rebuilt object's parameters equal the
    // original's.
    const Corvex back = Corvex::from_parameters(c.get_parameters());
    EXPECT_EQ(back.get_parameters(), c.get_parameters());
}

} // namespace
} // namespace corvex
