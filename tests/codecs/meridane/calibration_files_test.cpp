// Reading definitions from files, folders and .sip archives.
#include "codecs/meridane/errors.h"
#include "codecs/meridane/instrument.h"

#include "common/errors.h"

#include "test_files.h"
#include "zip_archive.h"

#include <gtest/gtest.h>

#include <set>

namespace meridane {
namespace {

using testing::FIXTURES;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Discards every warning, so these tests see only exceptions.
const WarningHandler ignore_warnings = [](const std::string&) {};

// Collects the frame headers of every registered definition as a set, so their order does not
// matter.
std::set<std::string> headers(const Instrument& codec) {
    std::set<std::string> result;
    for (const auto& parser : codec.cal())
        result.insert(parser.frame_header);
    return result;
}

// Lists every file and folder below the given folder as relative paths, folders such as sub
// included, so a test can see exactly what was written.
std::set<std::string> tree(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.insert(std::filesystem::relative(entry.path(), folder).string());
    return names;
}

// Definitions are stored under their frame header in reading order. The constructor's boolean is
// the immersed flag they receive.
TEST(CalibrationFiles, FilesAndFoldersAreRegisteredByHeader) {
    Instrument codec({FIXTURES / "hpl.cal", FIXTURES / "ylz.tdf"}, true, ignore_warnings);
    ASSERT_EQ(codec.cal().size(), 2u);
    EXPECT_EQ(codec.cal().begin()->frame_header, "MRDHPL0001") << "registration order";
    EXPECT_TRUE(codec.cal().find("MRDYLZ0123")->immersed);
    EXPECT_EQ(codec.max_frame_header_length(), 10u);
    // The text form lists each header followed by an indented instrument line.
    EXPECT_NE(codec.to_string().find("MRDYLZ0123\n\tInstrument: MRDYLZ\n"), std::string::npos);

    TempDir dir;
    for (const char* name : {"hpl.cal", "ylz.tdf", "hed.cal"})
        std::filesystem::copy_file(FIXTURES / name, dir.path() / name);
    // Files that a folder read must skip: a hidden name, another extension, and an upper-case
    // extension.
    write_file(dir.path() / ".hidden.cal", "not a definition");
    write_file(dir.path() / "notes.txt", "ignored");
    write_file(dir.path() / "upper.CAL", "ignored: extensions are case-sensitive");
    // A folder read registers each .cal and .tdf file it holds, so exactly the three copied
    // definitions appear.
    Instrument from_folder({dir.path()}, false, ignore_warnings);
    EXPECT_EQ(headers(from_folder),
              (std::set<std::string>{"MRDHED0001", "MRDHPL0001", "MRDYLZ0123"}));
}

// Reading hpl.cal again, now with immersed true, keeps two definitions and updates hpl's in place
// at the front.
TEST(CalibrationFiles, ReadingTheSameHeaderAgainReplacesTheDefinition) {
    Instrument codec({FIXTURES / "hpl.cal", FIXTURES / "ylz.tdf"}, false, ignore_warnings);
    codec.read_calibration({FIXTURES / "hpl.cal"}, true);
    ASSERT_EQ(codec.cal().size(), 2u);
    EXPECT_EQ(codec.cal().begin()->frame_header, "MRDHPL0001");
    EXPECT_TRUE(codec.cal().begin()->immersed);
}

// Three refusals: an unknown extension names the file, a missing .cal file raises
// selkora::IoError, and a folder holding only defs.txt has no definition to read.
TEST(CalibrationFiles, WrongPathsAreRefusedWithTheirMessages) {
    TempDir dir;
    write_file(dir.path() / "defs.txt", "x");
    Instrument codec(ignore_warnings);
    try {
        codec.read_calibration({dir.path() / "defs.txt"});
        ADD_FAILURE();
    } catch (const CalibrationFileExtensionError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "File extension incorrect: " + (dir.path() / "defs.txt").string());
    }
    EXPECT_THROW(codec.read_calibration({dir.path() / "missing.cal"}), selkora::IoError);
    try {
        codec.read_calibration({dir.path()});
        ADD_FAILURE();
    } catch (const CalibrationFileEmptyError& e) {
        EXPECT_STREQ(e.what(), "No calibration file found in directory");
    }
}

// Every member of the archive is extracted beside it, subfolders included, but only the visible
// .cal and .tdf members are read. The resource fork and the readme are written and then ignored.
TEST(SipArchive, DefinitionMembersAreExtractedBesideTheArchiveAndRead) {
    TempDir dir;
    make_zip(dir.path() / "head.sip", {{"hpl.cal", read_file(FIXTURES / "hpl.cal")},
                                       {"sub/ylz.tdf", read_file(FIXTURES / "ylz.tdf")},
                                       {"sub/._ylz.tdf", "resource fork"},
                                       {"readme.txt", "notes"}});
    // This copy sits where the archive's hpl.cal will go and must be overwritten.
    write_file(dir.path() / "hpl.cal", "stale copy that the archive replaces");
    Instrument codec({dir.path() / "head.sip"}, false, ignore_warnings);
    EXPECT_EQ(headers(codec), (std::set<std::string>{"MRDHPL0001", "MRDYLZ0123"}));
    EXPECT_EQ(read_file(dir.path() / "hpl.cal"), read_file(FIXTURES / "hpl.cal"));
    EXPECT_EQ(tree(dir.path()), (std::set<std::string>{"head.sip", "hpl.cal", "readme.txt", "sub",
                                                       "sub/._ylz.tdf", "sub/ylz.tdf"}));
}

// A .zip is opened as an archive too. A readme and a hidden definition yield nothing to read,
// which gives the sip message.
TEST(SipArchive, ArchiveWithoutDefinitionsIsEmpty) {
    TempDir dir;
    make_zip(dir.path() / "empty.zip", {{"readme.txt", "notes"}, {".x.cal", "hidden"}});
    Instrument codec(ignore_warnings);
    try {
        codec.read_calibration({dir.path() / "empty.zip"});
        ADD_FAILURE();
    } catch (const CalibrationFileEmptyError& e) {
        EXPECT_STREQ(e.what(), "No calibration file found in sip");
    }
}

// Each name leaves the archive folder: a parent step, an absolute path, a nested parent step and a
// drive prefix. Although first.cal is valid, the whole archive is refused, nothing is registered,
// and no file is written anywhere.
TEST(SipArchive, MembersThatLeaveTheFolderAreRefusedAndNothingIsWritten) {
    TempDir outer;
    const std::filesystem::path dir = outer.path() / "archives";
    std::filesystem::create_directories(dir);
    const std::filesystem::path absolute = outer.path() / "absolute.cal";
    const std::string good = read_file(FIXTURES / "hpl.cal");
    const std::vector<std::string> hostile_names{"../x.cal", absolute.string(), "sub/../../y.cal",
                                                 "C:evil.cal"};
    for (const std::string& name : hostile_names) {
        // The archive is rewritten at the same path for each name, so every round holds exactly
        // one hostile member.
        make_zip(dir / "hostile.sip", {{"first.cal", good}, {name, good}});
        Instrument codec(ignore_warnings);
        try {
            codec.read_calibration({dir / "hostile.sip"});
            ADD_FAILURE() << name;
        } catch (const CalibrationFileError& e) {
            // The error message must quote the offending name.
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        }
        EXPECT_TRUE(codec.cal().empty());
        EXPECT_EQ(tree(outer.path()), (std::set<std::string>{"archives", "archives/hostile.sip"}))
            << name;
    }
}

} // namespace
} // namespace meridane
