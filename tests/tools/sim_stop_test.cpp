// selkora-sim ends on SIGTERM and SIGINT even when nobody reads its pseudo-terminal and its
// write has been waiting on a full terminal for a while.
#include "child_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

namespace fs = std::filesystem;

namespace {

TEST(SimulatorStop, EndsOnEitherSignalWhileNobodyReads) {
    struct Case {
        std::vector<std::string> arguments;
        int signal;
    };
    // Rates high enough to fill the terminal's buffer (about 68 kB) within a second or two.
    const Case cases[] = {
        {{"generic", "--rate", "5000"}, SIGTERM}, {{"generic", "--rate", "5000"}, SIGINT},
        {{"corvex", "--rate", "20"}, SIGTERM},    {{"corvex", "--rate", "20"}, SIGINT},
        {{"nmea", "--rate", "5000"}, SIGTERM},    {{"nmea", "--rate", "5000"}, SIGINT},
    };
    const fs::path dir =
        fs::temp_directory_path() / ("selkora_sim_stop_" + std::to_string(getpid()));
    fs::create_directories(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + strsignal(c.signal));
        const fs::path port = dir / "port";
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.begin() + 1, {"--pty", port.string()});
        ChildProcess sim("selkora-sim", arguments, dir / "sim.out");
        ASSERT_TRUE(eventually([&] { return fs::is_symlink(port); }));
        // Long enough for the terminal's buffer to fill: the simulator then waits in a write.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        sim.signal(c.signal);
        EXPECT_EQ(sim.wait(5), 0);
        EXPECT_FALSE(fs::is_symlink(port)); // it cleaned up on the way out
    }
    fs::remove_all(dir);
}

} // namespace
