// Where a program finds its resources and writes its diagnostic logs, in a build or copied folder
// and in an installed package.
#include "../instruments/temp_dir.h"
#include "common/program_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using namespace selkora;
namespace fs = std::filesystem;

namespace {

// Sets an environment variable for one test, and puts back what was there.
class ScopedEnvironment {
public:
    // Saves the current value, if any, before setting the new one, so the destructor can put it
    // back.
    ScopedEnvironment(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        set(value);
    }
    ~ScopedEnvironment() { set(old_); }
    // Copies are deleted so only one object ever restores a given variable.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    // An empty optional unsets the variable; an empty string sets it to "".
    void set(const std::optional<std::string>& value) {
        if (value)
            ::setenv(name_, value->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    // Stored as a pointer, so the name must outlive the object; the tests pass string literals.
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace

TEST(ProgramDirectory, ResourcesBesideTheProgramComeFirstThenTheInstalledShareFolder) {
    TempDir dir;
    struct Case {
        bool beside, share;
        const char* expected; // relative to the temporary root
        bool installed;
    };
    // Resources beside the program win even when the share folder exists. With neither present,
    // the beside path is still returned and the program counts as not installed.
    const Case cases[] = {
        {true, false, "bin/resources", false},
        {true, true, "bin/resources", false},
        {false, true, "share/selkora", true},
        {false, false, "bin/resources", false},
    };
    // Each case clears bin and share first, so folders made by an earlier case cannot leak into
    // the next.
    for (const Case& c : cases) {
        fs::remove_all(dir.path() / "bin");
        fs::remove_all(dir.path() / "share");
        fs::create_directories(dir.path() / "bin");
        if (c.beside)
            fs::create_directories(dir.path() / "bin" / "resources");
        if (c.share)
            fs::create_directories(dir.path() / "share" / "selkora");
        const std::string what = std::string("beside ") + (c.beside ? "yes" : "no") + ", share " +
                                 (c.share ? "yes" : "no");
        EXPECT_EQ(resources_directory(dir.path() / "bin"), dir.path() / c.expected) << what;
        EXPECT_EQ(is_installed(dir.path() / "bin"), c.installed) << what;
    }
}

TEST(ProgramDirectory, ThisProgramFindsTheResourcesOfItsBuildFolder) {
    // Test programs live in build/tests, one folder away from the programs in build/bin.
    EXPECT_EQ(resources_directory(SELKORA_BIN_DIR), fs::path(SELKORA_BIN_DIR) / "resources");
    EXPECT_TRUE(fs::exists(resources_directory(SELKORA_BIN_DIR) / "selkora.ico"));
    EXPECT_EQ(program_directory(), fs::path(SELKORA_BIN_DIR).parent_path() / "tests");
}

TEST(ProgramDirectory, InstalledProgramsLogToTheServiceOrTheUsersStateFolder) {
    TempDir dir;
    const fs::path copied = dir.path() / "copy";
    fs::create_directories(copied / "resources");
    // A usr/bin folder with usr/share/selkora and no resources beside it makes this program folder
    // count as installed.
    const fs::path installed = dir.path() / "usr" / "bin";
    fs::create_directories(installed);
    fs::create_directories(dir.path() / "usr" / "share" / "selkora");

    struct Case {
        fs::path program_dir;
        std::optional<std::string> service, state, home;
        fs::path expected;
    };
    // A copy with resources beside it logs to its own logs folder whatever the environment holds.
    // An installed program takes the first entry of a colon-separated LOGS_DIRECTORY, then an
    // absolute XDG_STATE_HOME, then HOME's .local/state. An empty LOGS_DIRECTORY and a relative
    // XDG_STATE_HOME are both skipped.
    const Case cases[] = {
        {copied, "/var/log/selkora", "/state", "/home/a", copied / "logs"},
        {installed, "/var/log/selkora:/var/log/other", "/state", "/home/a", "/var/log/selkora"},
        {installed, std::nullopt, "/state", "/home/a", "/state/selkora/logs"},
        {installed, std::nullopt, "relative", "/home/a", "/home/a/.local/state/selkora/logs"},
        {installed, "", std::nullopt, "/home/a", "/home/a/.local/state/selkora/logs"},
    };
    for (const Case& c : cases) {
        // All three variables are set or unset for every case and are put back when the iteration
        // ends, in reverse order of declaration.
        ScopedEnvironment service("LOGS_DIRECTORY", c.service);
        ScopedEnvironment state("XDG_STATE_HOME", c.state);
        ScopedEnvironment home("HOME", c.home);
        EXPECT_EQ(logs_directory(c.program_dir), c.expected) << c.program_dir;
    }
}
