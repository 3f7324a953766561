// selkora-corvex against selkora-sim corvex on a pseudo-terminal: the steps run in order, their
// output, the downloaded files and the exit status.
#include "../instruments/temp_dir.h"
#include "child_process.h"
#include "common/json.h"
#include "common/value.h"

#include <gtest/gtest.h>

using namespace selkora;
namespace fs = std::filesystem;

namespace {

// Each test gets a fresh temporary directory holding a simulated Corvex on a pseudo-terminal link
// and a config file with one instrument entry; `run` then drives selkora-corvex against that link.
class CorvexConsole : public ::testing::Test {
protected:
    void SetUp() override {
        sim = std::make_unique<ChildProcess>(
            "selkora-sim", std::vector<std::string>{"corvex", "--pty", port().string()},
            dir.path() / "sim.out");
        // The simulator creates the link at port() itself, so no test may start the console until
        // the path exists; after 20 s the set-up fails instead.
        ASSERT_TRUE(eventually([&] { return fs::exists(port()); }));
        // The sbd_kvs_sn of 1002 is the value ReportsFailedStepsAndUsageErrors reads back as
        // FRMSBDSN=1002 through --get-cfg --heads SBD.
        const Map entry{{"module", "corvex"},    {"manufacturer", "Corvex"},
                        {"model", "CVX"},        {"serial_number", "12"},
                        {"log_path", dir.str()}, {"log_products", true},
                        {"prt_kvs_sn", 1001},    {"sbd_kvs_sn", 1002},
                        {"px_reg_path_prt", ""}, {"px_reg_path_sbd", ""}};
        std::ofstream(config()) << write_json(
            Map{{"instruments", Map{{"0e1b6f2c-bb1a-11ef-9d4e-0242ac120002", entry}}}});
    }
    fs::path port() const { return dir.path() / "port"; }
    fs::path config() const { return dir.path() / "selkora_cfg.json"; }

    // Runs the console once and returns ChildProcess::wait's result: the exit code, minus the
    // signal number, or -1000 if it still runs after 40 s; `output` gets standard output and
    // standard error together, since no error file is given.
    int run(std::vector<std::string> steps, std::string& output) {
        std::vector<std::string> arguments{"--config",
                                           config().string(),
                                           "0",
                                           "--port",
                                           port().string(),
                                           "--log-dir",
                                           (dir.path() / "downloads").string()};
        // Steps follow the fixed options in the order given, which is the order the console
        // carries them out.
        arguments.insert(arguments.end(), steps.begin(), steps.end());
        // The console object dies at return, so a run that timed out is killed and reaped before
        // the next one starts.
        ChildProcess console("selkora-corvex", arguments, dir.path() / "console.out");
        const int status = console.wait(40);
        output = read_all(dir.path() / "console.out");
        return status;
    }

    // `dir` is declared before `sim`, so `sim` is destroyed first and the simulator is killed
    // before its directory and link are removed.
    TempDir dir;
    std::unique_ptr<ChildProcess> sim;
};

TEST_F(CorvexConsole, ListsAndDownloadsAFolderThenStartsAgain) {
    std::string output;
    // In the source "0:\\\\data" is the text 0:\\data, two backslashes, and so are the paths in
    // the expected output below.
    ASSERT_EQ(
        run({"--send", "stop", "--list", "--download", "0:\\\\data", "--send", "start"}, output), 0)
        << output;
    EXPECT_NE(output.find("stop\tok\n"), std::string::npos) << output;
    // A listing line is path, size, kind and time separated by tabs; the size has a leading space,
    // as in " 30 B".
    EXPECT_NE(output.find("0:\\\\data\\\\log0010.txt\t 30 B\tFile\t2021-10-27 13:02:40\n"),
              std::string::npos)
        << output;
    // Folders show -- in place of a size.
    EXPECT_NE(output.find("0:\\\\freefall\t--\tFolder\t2021-10-27 12:51:14\n"), std::string::npos);
    EXPECT_NE(output.find("Expanding folder 0:\\\\data ...  Done\n"
                          "Downloading 0:\\\\data\\\\log0010.txt ...  30/30 B\n"
                          "Downloading 0:\\\\data\\\\d0000100.bin ...  1500/1500 B\n"
                          "All files downloaded.\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("start\tok\n"), std::string::npos);
    // The file lands under --log-dir with the drive prefix dropped: 0:\\data\\log0010.txt becomes
    // downloads/data/log0010.txt.
    EXPECT_EQ(read_all(dir.path() / "downloads" / "data" / "log0010.txt"),
              "Corvex log 0010\r\nstart\r\nstop\r\n");
}

TEST_F(CorvexConsole, ReportsFailedStepsAndUsageErrors) {
    std::string output;
    // One failing step gives status 1 but the later steps still run, which is why FRMSBDSN=1002
    // and the power-cycle note are in the output.
    EXPECT_EQ(run({"--send", "get NOPE", "--get-cfg", "--heads", "SBD"}, output), 1) << output;
    EXPECT_NE(output.find("get NOPE\tfailed error status\n"), std::string::npos) << output;
    EXPECT_NE(output.find("FRMSBDSN=1002\n"), std::string::npos);
    EXPECT_NE(output.find("Power cycle Corvex to complete change in spectrometer sampling.\n"),
              std::string::npos);
    // Usage errors give status 2: --heads ALL on its own, and an instrument with no step at all.
    EXPECT_EQ(run({"--heads", "ALL"}, output), 2);
    EXPECT_EQ(run({}, output), 2);
}

} // namespace
