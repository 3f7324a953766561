// selkora-sim replay: a raw text log played back over UDP on 127.0.0.1.
#include "child_process.h"
#include "../instruments/temp_dir.h"
#include "loopback_udp.h"

#include <gtest/gtest.h>



TEST(SimReplay, PlaysEveryRecordOfARawLogWithItsTerminator) {
    TempDir dir;
    const auto log = dir.path() / "GEN001_20240315_093005.raw";
    // The two header rows are not replayed. Only the time field is stripped from each record, so
    // the commas in the third record pass through unchanged.
    std::ofstream(log) << "time,packet\n"
                          "yyyy/mm/dd HH:MM:SS.fff,utf-8\n"
                          "2024/03/15 09:30:05.000,1,18.5\n"
                          "2024/03/15 09:30:05.100,2,18.6\n"
                          "2024/03/15 09:30:05.300,3,x,with,commas\n";
    const loopback::BoundSocket receiver;
    // The terminator goes in as the two characters backslash and n, and each datagram arrives
    // ending in a real newline.
    ChildProcess sim("selkora-sim",
                     {"replay", log.string(), "--udp", "127.0.0.1:" + std::to_string(receiver.port),
                      "--speed", "2", "--terminator", "\\n"},
                     dir.path() / "sim.out");
    EXPECT_EQ(receiver.receive(), "1,18.5\n");
    EXPECT_EQ(receiver.receive(), "2,18.6\n");
    EXPECT_EQ(receiver.receive(), "3,x,with,commas\n");
    // The closing count appears in the simulator's output only after the last packet, so the test
    // polls for it.
    EXPECT_TRUE(eventually([&] {
        return read_all(dir.path() / "sim.out").find("3 packets replayed") != std::string::npos;
    }));
    sim.signal(SIGTERM);
    EXPECT_EQ(sim.wait(), 0);
}
