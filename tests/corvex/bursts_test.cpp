// The burst-conversion tools run as child processes, here stand-ins written by the test.
#include "corvex/bursts.h"

#include "common/errors.h"
#include "corvex_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace corvex {
namespace {

using namespace corvex::testing;

// Writes a shell script and makes it executable with mode 0755, so it can be run as a child
// process.
void write_tool(const std::filesystem::path& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0755);
}

class BurstConversionRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(profile());
        std::filesystem::create_directories(tools());
        // Three burst files belong to profile 7 and one to profile 8, in a folder whose name holds
        // a space.
        for (const char* name :
             {"CRVX-0012_Profile-7_Pck_1_Bst_000.dat", "CRVX-0012_Profile-7_Pck_3_Bst_000.dat",
              "CRVX-0012_Profile-7_Pck_9_Bst_001.dat", "CRVX-0012_Profile-8_Pck_12_Bst_000.dat"})
            std::ofstream(profile() / name) << "burst";
        const std::string report =
            "echo \"$0 $* in $(pwd) CORVEXSN=$CORVEXSN FRMPRTSN=$FRMPRTSN FRMSBDSN=$FRMSBDSN "
            "QUILLETSN=$QUILLETSN HOME=$HOME\"\n";
        write_tool(tools() / "Burst-to-Packet", report);
        write_tool(tools() / "Packet-to-Frames", report + "echo oops >&2\n");
    }
    std::filesystem::path profile() const { return dir_.path() / "profile 7"; }
    std::filesystem::path tools() const { return dir_.path() / "bin"; }
    // The field order matters: the expected output maps 12 to CORVEXSN and 1001, 1002 and 0 to the
    // other three serials, and 6 goes only to Packet-to-Frames.
    BurstConversion conversion() const { return {profile(), 12, "7", 1001, 1002, 0, 6, tools()}; }
    TempDir dir_;
};

TEST_F(BurstConversionRun, BothToolsRunInTheProfileFolderWithOnlyTheSerials) {
    const auto before = std::filesystem::current_path();
    const auto log = bursts_to_packets_to_frames(conversion());
    // The call must restore the working folder after running the tools in the profile folder.
    EXPECT_EQ(std::filesystem::current_path(), before);
    EXPECT_EQ(log, profile() / "CRVX-0012_Profile-7_B2P2F.log");
    // pwd prints the resolved path, hence canonical. The empty HOME shows that the tools receive
    // only the serial variables.
    const std::string env = " in " + std::filesystem::canonical(profile()).string() +
                            " CORVEXSN=12 FRMPRTSN=1001 FRMSBDSN=1002 QUILLETSN=0 HOME=\n";
    // The tools' standard error, here "oops", lands in the same log after the echoed lines.
    EXPECT_EQ(read_file(log), (tools() / "Burst-to-Packet").string() + " 7 3" + env +
                                  (tools() / "Packet-to-Frames").string() + " 7 3 6" + env +
                                  "oops\n");
}

TEST_F(BurstConversionRun, FailuresAreReported) {
    // A nonzero exit gives an IoError, a profile id with no burst files gives a ValueError, and a
    // missing tools folder gives an IoError.
    write_tool(tools() / "Packet-to-Frames", "exit 3\n");
    EXPECT_THROW(bursts_to_packets_to_frames(conversion()), selkora::IoError);
    auto missing = conversion();
    missing.profile_id = "99";
    EXPECT_THROW(bursts_to_packets_to_frames(missing), selkora::ValueError);
    auto no_tools = conversion();
    no_tools.tools_folder = dir_.path() / "nothing";
    EXPECT_THROW(bursts_to_packets_to_frames(no_tools), selkora::IoError);
}

} // namespace
} // namespace corvex
