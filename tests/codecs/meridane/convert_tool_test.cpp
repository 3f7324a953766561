// selkora-convert run as a child process.
#include "test_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

// The process environment, handed to posix_spawn so that the child inherits the test's variables.
extern char** environ;

namespace meridane {
namespace {

using testing::FIXTURES;
using testing::read_file;
using testing::TempDir;

// exit_code stays -1 when the child cannot be started or does not exit normally.
struct Outcome {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Runs the built selkora-convert with the given arguments and sends its stdout and stderr to files
// in dir. It waits for the child, then reads and deletes those files, so the folder keeps only
// what the tool wrote.
Outcome run_convert(const std::vector<std::string>& args, const std::filesystem::path& dir) {
    const std::string program = std::string(SELKORA_BIN_DIR) + "/selkora-convert";
    std::vector<std::string> argv_text{program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    // argv points into the strings of argv_text, which must outlive the spawn; posix_spawn needs a
    // null-terminated array of char*.
    std::vector<char*> argv;
    for (auto& a : argv_text)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string out_path = (dir / "stdout.txt").string();
    const std::string err_path = (dir / "stderr.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's descriptors 1 and 2 are opened on the two files, truncated on each run.
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = 0;
    Outcome outcome;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // WEXITSTATUS is meaningful only after a normal exit; a signal leaves -1.
        outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    outcome.out = read_file(out_path);
    outcome.err = read_file(err_path);
    std::filesystem::remove(out_path);
    std::filesystem::remove(err_path);
    return outcome;
}

// One missing input and one real one: the tool reports an error for the first, still converts the
// second, and exits with 1. Its 24 frames give 23 parsed ones plus a warning about a corrupted
// time.
TEST(ConvertTool, ConvertsEveryFileAndGoesOnAfterAFailure) {
    TempDir dir;
    const auto raw = dir.path() / "stream.raw";
    std::filesystem::copy_file(FIXTURES / "stream.raw", raw);
    const auto missing = dir.path() / "missing.raw";
    const Outcome result =
        run_convert({"mrdview", "--cal", (FIXTURES / "hpl.cal").string(), "--cal",
                     (FIXTURES / "ylz.tdf").string(), "--cal", (FIXTURES / "hed.cal").string(),
                     missing.string(), raw.string()},
                    dir.path());
    EXPECT_EQ(result.exit_code, 1) << "one input failed";
    EXPECT_EQ(result.out, raw.string() + ": 24 frames received, 23 frames parsed\n");
    EXPECT_NE(result.err.find(missing.string() + ": error: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(raw.string() + ": warning: Time Impossible, frame likely corrupted."),
              std::string::npos)
        << result.err;
    // Each definition gets its own CSV, named after the input stem and its frame header, and
    // compared byte for byte with the expected file.
    for (const char* header : {"MRDHPL0001", "MRDYLZ0123", "MRDHED0001"})
        EXPECT_EQ(read_file(dir.path() / (std::string("stream_") + header + ".csv")),
                  read_file(FIXTURES / (std::string("expected_") + header + ".csv")));
    // A failed input leaves no output behind.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing_MRDHPL0001.csv"));
}

// A products file that already has an output's name makes the tool refuse the whole input, exit
// with 1 and leave that file untouched. No other CSV is written either. With --out-dir the outputs
// go elsewhere, and a second run there replaces them.
TEST(ConvertTool, NeverReplacesAProductsFileAndWritesElsewhereOnRequest) {
    TempDir dir;
    const auto raw = dir.path() / "stream.raw";
    std::filesystem::copy_file(FIXTURES / "stream.raw", raw);
    // the driver's products file of the same period has the name the conversion would take
    const auto products = dir.path() / "stream_MRDHED0001.csv";
    const std::string logged = "time,PRES,TILT_X,MODE,CHECK_SUM\nunits\nrow\n";
    testing::write_file(products, logged);
    const std::vector<std::string> cal{"--cal", (FIXTURES / "hpl.cal").string(),
                                       "--cal", (FIXTURES / "ylz.tdf").string(),
                                       "--cal", (FIXTURES / "hed.cal").string()};
    std::vector<std::string> args{"mrdview"};
    args.insert(args.end(), cal.begin(), cal.end());
    args.push_back(raw.string());
    const Outcome refused = run_convert(args, dir.path());
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_NE(refused.err.find(raw.string() + ": error: Refusing to replace " + products.string()),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(read_file(products), logged);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "stream_MRDHPL0001.csv")) << "nothing";

    const auto out = dir.path() / "converted";
    // --out-dir goes right after the mrdview subcommand, before the --cal options.
    args.insert(args.begin() + 1, {"--out-dir", out.string()});
    const Outcome converted = run_convert(args, dir.path());
    EXPECT_EQ(converted.exit_code, 0) << converted.err;
    for (const char* header : {"MRDHPL0001", "MRDYLZ0123", "MRDHED0001"})
        EXPECT_EQ(read_file(out / (std::string("stream_") + header + ".csv")),
                  read_file(FIXTURES / (std::string("expected_") + header + ".csv")));
    // an earlier conversion is replaced
    EXPECT_EQ(run_convert(args, dir.path()).exit_code, 0);
    EXPECT_EQ(read_file(products), logged);
}

// No subcommand, an unknown one, and mrdview without --cal all exit with 2, the last one printing
// usage; --help exits with 0.
TEST(ConvertTool, UsageErrorsExitWithTwo) {
    TempDir dir;
    EXPECT_EQ(run_convert({}, dir.path()).exit_code, 2);
    EXPECT_EQ(run_convert({"acsx"}, dir.path()).exit_code, 2);
    const Outcome no_cal = run_convert({"mrdview", "file.raw"}, dir.path());
    EXPECT_EQ(no_cal.exit_code, 2);
    EXPECT_NE(no_cal.err.find("usage: selkora-convert mrdview"), std::string::npos);
    EXPECT_EQ(run_convert({"--help"}, dir.path()).exit_code, 0);
}

} // namespace
} // namespace meridane
