/*
 * Tests the file and system helpers. It covers osFOPEN's failure report, last-modified time as UTC
 * text, the fatal path for a missing file, canonical paths, and host name and clock queries.
 */
#include "kvs_exception.h"
#include "platform.h"
#include "temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/time.h>

namespace brosnel {
namespace {

using brosnel_test::TempDir;

TEST(BrosnelFileOpen, ReportsAFailureWithoutALineFeedAndReturnsNull) {
    TempDir dir;
    const std::string name = dir.file("missing/x.cal");
    testing::internal::CaptureStderr();
    // A file in a missing folder cannot be created. errno 2 is reported, the message has no
    // trailing line feed, and null is returned.
    EXPECT_EQ(osFOPEN(name, "w"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "osFOPEN  Error: 2 occurred opeing file: '" + name + "' with mode: 'w'.");
}

TEST(BrosnelLastModifiedTime, IsTheFileTimeInUtc) {
    TempDir dir;
    const std::string path = dir.write("s.txt", "x");
    // utimes sets both the access and modification times. The expected text is UTC, so the
    // machine's time zone does not matter.
    const timeval times[2] = {{1617273545, 0}, {1617273545, 0}}; // 2021-04-01 10:39:05 UTC
    ASSERT_EQ(utimes(path.c_str(), times), 0);
    EXPECT_EQ(last_modified_text(path), "2021/04/01-10:39:05");
}

TEST(BrosnelLastModifiedTime, MissingFileIsFatal) {
    TempDir dir;
    const std::string path = dir.file("none.txt");
    testing::internal::CaptureStderr();
    // A missing file prints error code -1 with a line feed and then throws.
    EXPECT_THROW(osGetFileLastModifiedTime(path), KVSCommon::KVSException);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "osGetFileLastModifiedTime  ErrorCode:-1 accessing file: " + path + "\n");
}

TEST(BrosnelCanonicalPath, ResolvesDotsAndRefusesMissingFiles) {
    TempDir dir;
    dir.write("a.txt", "x");
    std::filesystem::create_directory(dir.path() / "sub");
    // Comparing with dir.file assumes the temporary folder's own path is already canonical.
    EXPECT_EQ(canonical_path(dir.file("sub/../a.txt")), dir.file("a.txt"));
    EXPECT_THROW(canonical_path(dir.file("none.txt")), std::filesystem::filesystem_error);
}

TEST(BrosnelHostAndUser, AreKnownOnThisMachine) {
    EXPECT_FALSE(osGetHostName().empty());
    const std::tm now = osGetUtcTime();
    // A lower bound on the UTC year guards against an unset or broken clock.
    EXPECT_GE(now.tm_year + 1900, 2024);
}

} // namespace
} // namespace brosnel
