/*
 * Checks three log writers: Log writes product records as CSV, LogText writes raw text packets,
 * and LogBinary writes raw bytes with an optional timestamp. Each writer takes a settings map and
 * fills defaults into it. It shows a name template until its first write opens a file, named from
 * the prefix, UTC date and time, a counter for names taken in the same second, and the suffix.
 * Files roll over at UTC midnight and after the configured length. A write the disk refuses is
 * undone, so later records stay whole. Tests read the files back after close or flush and compare
 * exact text or bytes.
 */
#include "instruments/log.h"
#include "instruments/log_binary.h"
#include "instruments/log_destination.h"
#include "instruments/log_text.h"

#include "common/errors.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

using namespace selkora;
namespace fs = std::filesystem;

namespace {

constexpr double T_093005 = 1710495005.0; // 2024-03-15 09:30:05 UTC
constexpr double MIDNIGHT = 1710547200.0; // 2024-03-16 00:00:00 UTC

// Settings that write into dir with prefix "ACS301"; extra entries add keys or override them.
Map writer_cfg(const TempDir& dir, Map extra = {}) {
    Map cfg{{"path", dir.str()}, {"filename_prefix", "ACS301"}};
    for (const auto& [key, value] : extra)
        cfg[key] = value;
    return cfg;
}

// Reads comma-separated text as CSV readers do: a quoted field may hold commas, line breaks
// and doubled quotes.
std::vector<std::vector<std::string>> read_csv(const std::string& text) {
    // Starts with one row holding one empty field. Each line feed outside quotes opens the next
    // row, so text ending in a line feed leaves an empty last row.
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        std::string& field = rows.back().back();
        // Inside quotes, a doubled quote adds one quote and skips the second.
        if (quoted && c == '"' && i + 1 < text.size() && text[i + 1] == '"')
            field += text[++i];
        else if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == ',')
            rows.back().emplace_back();
        else if (!quoted && c == '\n')
            rows.emplace_back(1);
        else
            field += c;
    }
    rows.pop_back(); // after the last line feed
    return rows;
}

} // namespace

TEST(LogWriters, FillDefaultsAndShowTheTemplate) {
    Map cfg;
    // The constructor writes its defaults back into cfg, so cfg must be a named, non-const Map.
    const Log log(cfg);
    EXPECT_EQ(cfg.at("filename_prefix"), Value("Selkora"));
    EXPECT_EQ(cfg.at("length"), Value(60));
    // Before any write the name is a template with <date> and <time>. The suffix goes after the
    // time, and each writer has its own extension.
    EXPECT_EQ(log.filename(), "Selkora_<date>_<time>.csv");
    Map with_suffix{{"filename_prefix", "ACS301"}, {"filename_suffix", "port"}};
    EXPECT_EQ(LogBinary(with_suffix).filename(), "ACS301_<date>_<time>_port.bin");
}

TEST(LogWriters, NameFilesOpenedInTheSameSecondWithACounter) {
    TempDir dir;
    Map cfg = writer_cfg(dir, {{"filename_suffix", "x"}});
    LogText log(cfg);
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        // All three files open within 09:30:05. The first keeps the plain name, and later ones
        // insert 0, then 1, before the suffix.
        log.write("p", T_093005 + 0.1 * i);
        names.push_back(log.filename());
        log.close();
    }
    EXPECT_EQ(names, (std::vector<std::string>{"ACS301_20240315_093005_x.raw",
                                               "ACS301_20240315_093005_0_x.raw",
                                               "ACS301_20240315_093005_1_x.raw"}));
}

TEST(LogWriters, RollOverAtUtcMidnightAndAfterTheLength) {
    TempDir dir;
    Map cfg = writer_cfg(dir);
    int new_file_signals = 0;
    LogText log(cfg, [&] { ++new_file_signals; });
    // MIDNIGHT - 0.1 opens a file named 20240315_235959. The record 0.2 s later falls on the next
    // UTC day and opens 000000.
    log.write("a", MIDNIGHT - 0.1);
    log.write("b", MIDNIGHT + 0.1);
    EXPECT_EQ(log.filename(), "ACS301_20240316_000000.raw");
    const double opened = MIDNIGHT + 10 * 3600 + 17 * 60 + 3; // 10:17:03
    // With the default length 60, 10 hours after midnight is past the limit, so "c" opens a file
    // named for its own time.
    log.write("c", opened);
    log.write("d", opened + 3599.9);
    EXPECT_EQ(log.filename(), "ACS301_20240316_101703.raw");
    // A record 3599.9 s after the open stays in that file; one at 3600 s rolls over.
    log.write("e", opened + 3600);
    EXPECT_EQ(log.filename(), "ACS301_20240316_111703.raw");
    log.close();
    EXPECT_EQ(new_file_signals, 8); // four opens, four closes
    // The raw file starts with a names line and a units line. The time of "d" is cut to
    // 11:17:02.900.
    EXPECT_EQ(read_all(dir.path() / "ACS301_20240316_101703.raw"),
              "time,packet\nyyyy/mm/dd HH:MM:SS.fff,utf-8\n"
              "2024/03/16 10:17:03.000,c\n2024/03/16 11:17:02.900,d\n");
}

TEST(LogWriters, ProductsRecordsFollowTheirFormats) {
    TempDir dir;
    Map cfg = writer_cfg(dir, {{"variable_names", List{"a", "b", "c", "d", "e"}},
                               {"variable_units", List{"1", "2", "3", "4", "5"}},
                               {"variable_precision", List{"%d", "%.2f", "%s"}}});
    Log log(cfg);
    // 0.9996 s past the second is written as .999, so milliseconds are cut, not rounded. Only
    // three formats exist for five variables, so only the first three values are written.
    log.write(List{1, 2.345, "x", 4, 5}, T_093005 + 0.9996);
    log.close();
    EXPECT_EQ(read_all(dir.path() / "ACS301_20240315_093005.csv"),
              "time,a,b,c,d,e\nyyyy/mm/dd HH:MM:SS.fff,1,2,3,4,5\n"
              "2024/03/15 09:30:05.999,1,2.35,x\n");
}

TEST(LogWriters, ProductsWithoutFormatsOrNamesWritePlainValuesOnly) {
    TempDir dir;
    Map cfg = writer_cfg(dir);
    Log log(cfg);
    // Without names there are no header lines at all. The float 100.0 keeps its decimal, and true
    // is written as True.
    log.write(List{12, 3.5, 100.0, 1e-05, true, "ok"}, T_093005);
    log.close();
    EXPECT_EQ(read_all(dir.path() / "ACS301_20240315_093005.csv"),
              "2024/03/15 09:30:05.000,12,3.5,100.0,1e-05,True,ok\n");
}

TEST(LogWriters, TextHoldingCommasQuotesOrLineBreaksReadsBackAsOneColumn) {
    TempDir dir;
    const List awkward{"a,b", "say \"hi\"", "two\nlines", "cr\rhere", "plain"};
    // Runs once with plain values and once with formats, each in its own file chosen by prefix.
    for (const bool formatted : {false, true}) {
        Map cfg = writer_cfg(dir, {{"filename_prefix", formatted ? "F" : "P"}});
        if (formatted)
            cfg["variable_precision"] = List{"%d", "%s", "%s", "%s", "%s", "%s", "%.1f"};
        Log log(cfg);
        List record{7};
        record.insert(record.end(), awkward.begin(), awkward.end());
        record.push_back(2.5);
        log.write(record, T_093005);
        log.write(List{8, "x", "y", "z", "w", "v", 1.5}, T_093005 + 1);
        log.close();
        const std::string text =
            read_all(dir.path() / ((formatted ? "F" : "P") + std::string("_20240315_093005.csv")));
        const std::vector<std::vector<std::string>> expected = {
            {"2024/03/15 09:30:05.000", "7", "a,b", "say \"hi\"", "two\nlines", "cr\rhere", "plain",
             "2.5"},
            {"2024/03/15 09:30:06.000", "8", "x", "y", "z", "w", "v", "1.5"}};
        // Read back with the quote-aware reader, each original text must come back as one field.
        EXPECT_EQ(read_csv(text), expected) << text;
        // fields that need no quotes are written as before
        EXPECT_NE(text.find(",plain,2.5\n"), std::string::npos) << text;
    }
}

TEST(LogWriters, AValueItsFormatRefusesFailsTheWholeRecord) {
    TempDir dir;
    Map cfg = writer_cfg(dir, {{"variable_names", List{"a", "b"}},
                               {"variable_units", List{"", ""}},
                               {"variable_precision", List{"%d", "%d"}}});
    Log log(cfg);
    log.write(List{1, 2}, T_093005);
    // %d refuses text, and the record holding 3 is not written at all.
    EXPECT_THROW(log.write(List{3, "text"}, T_093005 + 1), ValueError);
    Map bad_format{{"variable_precision", List{"%d", "%n"}}};
    // A %n format is refused when a record is written with it.
    log.update_cfg(bad_format);
    EXPECT_THROW(log.write(List{5, 6}, T_093005 + 2), ValueError);
    log.close();
    // Empty units show as empty header fields, and only the first record reached the file.
    EXPECT_EQ(read_all(dir.path() / "ACS301_20240315_093005.csv"),
              "time,a,b\nyyyy/mm/dd HH:MM:SS.fff,,\n2024/03/15 09:30:05.000,1,2\n");
}

TEST(LogWriters, RawTextReplacesInvalidBytesAndKeepsTheLine) {
    TempDir dir;
    Map cfg = writer_cfg(dir);
    LogText log(cfg);
    // The registration text goes in front of the packet in each raw record.
    log.registration = "*";
    // The literal is split so "cd" is not read as more hex digits of \xFF; the length 5 keeps
    // exactly those five bytes.
    log.write(std::string("ab\xFF"
                          "cd",
                          5),
              T_093005);
    log.close();
    // The invalid byte comes back as a three-byte replacement sequence, and the rest of the line
    // is kept.
    EXPECT_EQ(read_all(dir.path() / "ACS301_20240315_093005.raw"),
              "time,packet\nyyyy/mm/dd HH:MM:SS.fff,utf-8\n"
              "2024/03/15 09:30:05.000,*ab\xEF\xBF\xBD"
              "cd\n");
}

TEST(LogWriters, RawBinaryAppendsABigEndianTimestamp) {
    // The stamp is eight bytes, and the time 0.5 must give this fixed pattern.
    const auto stamp = LogBinary::format_timestamp(0.5);
    EXPECT_EQ(std::string(stamp.data(), 8), std::string("\x3F\xE0\0\0\0\0\0\0", 8));
    TempDir dir;
    Map cfg = writer_cfg(dir);
    LogBinary log(cfg);
    log.write("\x01\x02", T_093005);
    // A write without a time appends no stamp.
    log.write("\x03");
    log.close();
    const auto expected_stamp = LogBinary::format_timestamp(T_093005);
    EXPECT_EQ(read_all(dir.path() / "ACS301_20240315_093005.bin"),
              "\x01\x02" + std::string(expected_stamp.data(), 8) + "\x03");
}

TEST(LogWriters, UpdateCfgChangesTheTemplateAndLaterFiles) {
    TempDir dir;
    Map cfg = writer_cfg(dir);
    LogText log(cfg);
    Map update{{"filename_prefix", "DIW_ACS301"}};
    // update_cfg changes the template at once, and also the name of the file the next write opens.
    log.update_cfg(update);
    EXPECT_EQ(log.filename(), "DIW_ACS301_<date>_<time>.raw");
    log.write("x", T_093005);
    EXPECT_EQ(log.filename(), "DIW_ACS301_20240315_093005.raw");
}

TEST(LogWriters, AFolderThatCannotBeCreatedFailsTheWriteUntilItCan) {
    TempDir dir;
    const fs::path blocker = dir.path() / "blocker";
    // A regular file named "blocker" stops the writer from creating blocker/logs.
    std::ofstream(blocker) << "a file where the folder should be";
    Map cfg{{"path", (blocker / "logs").string()}, {"filename_prefix", "X"}};
    LogText log(cfg);
    // The failure leaves no file open, so the next write tries again to create the folder.
    EXPECT_THROW(log.write("x", T_093005), IoError);
    EXPECT_FALSE(log.is_file_open());
    fs::remove(blocker);
    // Once the blocker is removed the write succeeds, and the file is named for this record's
    // second.
    log.write("x", T_093005 + 1);
    EXPECT_TRUE(fs::exists(blocker / "logs" / "X_20240315_093006.raw"));
}

TEST(LogWriters, HeaderNamesAndUnitsAreQuotedByTheValuesRule) {
    TempDir dir;
    Map cfg = writer_cfg(dir, {{"variable_names", List{"a,b", "say \"hi\"", "plain"}},
                               {"variable_units", List{"m/s", "1", "deg, true"}}});
    Log log(cfg, {});
    // header_text is read back with the CSV reader. Names and units that hold commas or quotes are
    // quoted by the same rule as values.
    const auto rows = read_csv(log.header_text());
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"time", "a,b", "say \"hi\"", "plain"}));
    EXPECT_EQ(rows[1],
              (std::vector<std::string>{"yyyy/mm/dd HH:MM:SS.fff", "m/s", "1", "deg, true"}));
}

// Without room on the disk the write probe fails, and leaves nothing behind.
TEST(LogWriters, AFolderThatCannotBeWrittenKeepsNoProbeFile) {
    TempDir dir;
    // The limit is set in a child process, so the test process keeps its own file size limit.
    const pid_t child = ::fork();
    if (child == 0) {
        // A file size limit of 0 makes every write fail as a full disk does.
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_FSIZE, &none);
        bool refused = false;
        try {
            prepare_log_folder(dir.str());
        } catch (const IoError&) {
            refused = true;
        }
        ::_exit(refused ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Exit status 0 means prepare_log_folder threw IoError under the limit.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The probe file it tried to write is gone.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(LogWriters, FlushPutsRecordsOnDiskBeforeClose) {
    TempDir dir;
    Map cfg = writer_cfg(dir);
    LogText log(cfg);
    log.write("x", T_093005);
    // After flush, the header and the record are on disk while the file is still open.
    log.flush(T_093005);
    EXPECT_EQ(read_all(dir.path() / "ACS301_20240315_093005.raw"),
              "time,packet\nyyyy/mm/dd HH:MM:SS.fff,utf-8\n2024/03/15 09:30:05.000,x\n");
}

namespace {

// Files of this process may grow to `bytes` only: a write past it fails part way, as on a disk
// that fills up. The limit is lifted when the guard goes.
class FileSizeLimit {
public:
    // Saves the current limit and SIGXFSZ handler before lowering the soft limit, so the
    // destructor can restore both.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        set(bytes);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_handler_);
    }
    void set(rlim_t bytes) {
        // Only the soft limit changes and the hard limit stays as saved, so the saved limit can be
        // set back.
        const rlimit limit{bytes, saved_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }

private:
    rlimit saved_{};
    void (*previous_handler_)(int) = SIG_DFL;
};

} // namespace

TEST(LogWriters, ARecordTheDiskRefusesIsRolledBackAndTheNextOnesStayWhole) {
    TempDir dir;
    // The header is 12 + 30 = 42 bytes, and each raw record is 23 + 1 + 40 + 1 = 65.
    const std::string header = "time,packet\nyyyy/mm/dd HH:MM:SS.fff,utf-8\n";
    const std::string record = "2024/03/15 09:30:05.000," + std::string(40, 'a') + "\n";
    Map cfg = writer_cfg(dir);
    LogText raw(cfg);
    Map bin_cfg = writer_cfg(dir);
    LogBinary bin(bin_cfg);
    // These first writes open both files before any limit applies.
    raw.write(std::string(40, 'a'), T_093005);
    bin.write(std::string(40, 'b'), T_093005);
    {
        // Room for half a record more.
        FileSizeLimit limit(header.size() + record.size() + record.size() / 2);
        EXPECT_THROW(raw.write(std::string(40, 'c'), T_093005 + 0.1), IoError);
        // A binary record is 40 bytes of data plus an 8-byte stamp, so 72 allows the first 48
        // bytes and half of the next record.
        limit.set(48 + 24); // half a binary record more
        EXPECT_THROW(bin.write(std::string(40, 'd'), T_093005 + 0.1), IoError);
        // A refused record leaves the file open for later writes.
        EXPECT_TRUE(raw.is_file_open());
    }
    // With the limit lifted, these records land right after the last whole record, with nothing
    // left of the partial ones.
    raw.write(std::string(40, 'e'), T_093005 + 0.2);
    bin.write(std::string(40, 'f'), T_093005 + 0.2);
    raw.close();
    bin.close();
    EXPECT_EQ(read_all(dir.path() / "ACS301_20240315_093005.raw"),
              header + record + "2024/03/15 09:30:05.200," + std::string(40, 'e') + "\n");
    const std::string binary = read_all(dir.path() / "ACS301_20240315_093005.bin");
    // Two 48-byte records, "b" then "f", with nothing of "d".
    ASSERT_EQ(binary.size(), 2u * 48);
    EXPECT_EQ(binary.substr(0, 40), std::string(40, 'b'));
    EXPECT_EQ(binary.substr(48, 40), std::string(40, 'f'));
}
