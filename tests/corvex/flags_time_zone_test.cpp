// The clock-not-set judgement of the integrity word reads second counters as UTC dates: the unit
// test that checks it passes again in a child process whose local time is Hawaii's, where 7200 s
// after 1970 is still 1969.
#include "corvex/child_process.h"
#include "corvex_test_support.h"

#include <gtest/gtest.h>

namespace corvex {
namespace {

TEST(CorvexIntegrityTimeZone, ClockFromSecondCountersIsJudgedInUtcUnderHst10) {
    testing::TempDir folder;
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    ChildProcessRequest request;
    request.program = self.parent_path() / "corvex_unit_tests";
    request.arguments = {"--gtest_filter=CorvexIntegrity.ClockFromSecondCountersIsJudgedInUtc"};
    request.working_folder = folder.path();
    request.environment = {{"TZ", "HST10"}};
    request.output_file = folder.path() / "out.txt";
    EXPECT_EQ(run_child_process(request), 0) << testing::read_file(request.output_file);
    EXPECT_NE(testing::read_file(request.output_file).find("[  PASSED  ] 1 test"),
              std::string::npos);
}

} // namespace
} // namespace corvex
