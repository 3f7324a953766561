// The Debian package as a user gets it: its file list and control fields, its service unit, and
// its programs run from an unpacked copy (dpkg-deb -x into a temporary root): the logger logs the
// packaged simulator over a pseudo-terminal, the desktop program starts on its installed
// resources. The package is built once, by the PackageBuild test this one requires.
#include "../instruments/temp_dir.h"
#include "../tools/child_process.h"
#include "../tools/logger_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

using namespace selkora;
namespace fs = std::filesystem;

namespace {

// The id under which write_single_instrument_config stores each test's single entry.
constexpr const char* UUID = "6b1c2f9e-9b0a-11ef-8a4b-0242ac120002";
// Every program the package must install in usr/bin; any other file there fails the contents test.
const std::vector<std::string> PROGRAMS = {"selkora",         "selkora-logger", "selkora-sim",
                                           "selkora-convert", "selkora-corvex", "selkora-calibrate",
                                           "selkora-process", "brosnel"};

// Runs a program of the machine to its end; its standard output, or a failure.
std::string run_tool(const std::string& program, const std::vector<std::string>& arguments,
                     const fs::path& scratch, int* status = nullptr) {
    // Every call writes to tool.out and tool.err in the same scratch folder, so a caller must read
    // them before the next call.
    const fs::path out = scratch / "tool.out";
    ChildProcess child(program, arguments, out, scratch / "tool.err");
    const int code = child.wait(120);
    // With status given, the caller judges the exit code itself; without it, a non-zero code fails
    // the test and shows the error output.
    if (status)
        *status = code;
    else
        EXPECT_EQ(code, 0) << program << "\n" << read_all(scratch / "tool.err");
    return read_all(out);
}

// First of three system folders that holds the program, or an empty string when none does.
std::string located(const std::string& name) {
    for (const char* folder : {"/usr/bin/", "/bin/", "/usr/sbin/"})
        if (fs::exists(std::string(folder) + name))
            return folder + name;
    return {};
}

// Sets an environment variable while it lives (the programs started meanwhile inherit it).
class ScopedEnvironment {
public:
    // Keeps any previous value so the destructor can restore it.
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    // A variable that did not exist before is unset again rather than left empty.
    ~ScopedEnvironment() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    // Not copyable, so the restore happens exactly once.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A generic instrument of five comma-separated columns ending in CRLF, logged both raw and as
// products.
Map generic_entry(const fs::path& logs) {
    return Map{{"module", "generic"},
               {"manufacturer", "Demo"},
               {"model", "GEN"},
               {"serial_number", "001"},
               {"separator", Bytes{","}},
               {"terminator", Bytes{"\r\n"}},
               {"log_path", logs.string()},
               {"log_raw", true},
               {"log_products", true},
               {"variable_columns", List{0, 1, 2, 3, 4}},
               {"variable_types", List{"int", "float", "float", "float", "int"}},
               {"variable_names", List{"count", "temp", "cond", "pres", "status"}},
               {"variable_units", List{"1", "degC", "S/m", "dbar", "1"}},
               {"variable_precision", List{"%d", "%.3f", "%.4f", "%.2f", "%d"}}};
}

class Package : public ::testing::Test {
protected:
    // One unpacked copy for every test of the suite.
    static void SetUpTestSuite() {
        // The root carries the process id, so one suite's unpacked copy is shared by all its
        // tests.
        root_ = fs::temp_directory_path() / ("selkora_package_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        // run_tool writes its output files into root/tmp, so the folder must exist before the
        // first call.
        fs::create_directories(root_ / "tmp");
        listing_ = run_tool("/usr/bin/dpkg-deb", {"--contents", SELKORA_PACKAGE}, root_ / "tmp");
        run_tool("/usr/bin/dpkg-deb", {"--extract", SELKORA_PACKAGE, (root_ / "pkg").string()},
                 root_ / "tmp");
    }
    static void TearDownTestSuite() { fs::remove_all(root_); }

    // The package's paths ("usr/bin/selkora"), from dpkg-deb --contents.
    static std::set<std::string> packaged_paths() {
        std::set<std::string> paths;
        for (const auto& line : lines_of(listing_)) {
            const auto start = line.find(" ./");
            if (start == std::string::npos)
                continue;
            std::string path = line.substr(start + 3);
            if (const auto arrow = path.find(" -> "); arrow != std::string::npos)
                path.erase(arrow);
            if (!path.empty() && path.back() == '/')
                path.pop_back();
            paths.insert(path);
        }
        return paths;
    }

    // unpacked("") is the unpacked root, used as systemd-analyze's --root.
    static fs::path unpacked(const std::string& relative) { return root_ / "pkg" / relative; }

    TempDir dir;
    static inline fs::path root_;
    static inline std::string listing_;
};

} // namespace

TEST_F(Package, HoldsTheProgramsResourcesDesktopEntryIconsManualPagesAndService) {
    const auto paths = packaged_paths();
    std::vector<std::string> expected = {
        "usr/share/selkora/selkora.ico",
        "usr/share/selkora/main.ui",
        "usr/share/selkora/logger_options.ui",
        "usr/share/selkora/alarm_1.wav",
        "usr/share/selkora/anc/f1713_unc.csv",
        "usr/share/applications/selkora.desktop",
        "lib/systemd/system/selkora-logger@.service",
        "etc/selkora/selkora_cfg.json",
        "usr/share/doc/selkora/copyright",
        "usr/share/doc/selkora/changelog.gz",
    };
    for (const auto& program : PROGRAMS) {
        expected.push_back("usr/bin/" + program);
        expected.push_back("usr/share/man/man1/" + program + ".1.gz");
    }
    for (const char* size : {"16x16", "32x32", "48x48", "64x64"})
        expected.push_back("usr/share/icons/hicolor/" + std::string(size) + "/apps/selkora.png");
    for (const auto& path : expected)
        EXPECT_TRUE(paths.contains(path)) << path << "\n" << listing_;
    // The media script must stay out of the package.
    EXPECT_FALSE(paths.contains("usr/share/selkora/make_media.py"));
    for (const auto& path : paths) {
        if (path.starts_with("usr/bin/")) {
            // substr(8) strips "usr/bin/", so each file there must be a listed program.
            EXPECT_NE(std::find(PROGRAMS.begin(), PROGRAMS.end(), path.substr(8)), PROGRAMS.end())
                << path;
        }
    }

    // The manual page of a program is its --help.
    const std::string page = run_tool(
        "/usr/bin/gzip", {"-dc", unpacked("usr/share/man/man1/selkora-logger.1.gz")}, dir.path());
    EXPECT_NE(page.find("selkora-logger"), std::string::npos);
    // The page is roff, where hyphens are written \-, so "--log-dir" appears as "\-\-log\-dir".
    EXPECT_NE(page.find("\\-\\-log\\-dir"), std::string::npos) << page;
    // The icon sizes are PNG images.
    EXPECT_EQ(read_all(unpacked("usr/share/icons/hicolor/48x48/apps/selkora.png")).substr(1, 3),
              "PNG");
}

TEST_F(Package, DependsOnTheLibrariesItsProgramsLink) {
    const std::string depends =
        run_tool("/usr/bin/dpkg-deb", {"--field", SELKORA_PACKAGE, "Depends"}, dir.path());
    // Matched as substrings anywhere in the Depends field.
    for (const char* package : {"libqt5core5a", "libqt5widgets5", "libc6", "adduser"})
        EXPECT_NE(depends.find(package), std::string::npos) << depends;
    // Upgrades keep the service's configuration as the administrator left it.
    EXPECT_EQ(run_tool("/usr/bin/dpkg-deb", {"--info", SELKORA_PACKAGE, "conffiles"}, dir.path()),
              "/etc/selkora/selkora_cfg.json\n");
}

TEST_F(Package, TheServiceRunsTheLoggerAsTheSelkoraUserWithTheHardeningItTakes) {
    const std::string unit = read_all(unpacked("lib/systemd/system/selkora-logger@.service"));
    // Wrapping each setting in newlines makes it match only a whole line, not the start of a
    // longer one.
    for (const char* line :
         {"User=selkora", "SupplementaryGroups=dialout", "Restart=on-failure",
          "ProtectSystem=strict", "NoNewPrivileges=true", "PrivateTmp=true", "ProtectHome=true",
          "ReadWritePaths=/var/lib/selkora /var/log/selkora", "StateDirectory=selkora",
          "ExecStart=/usr/bin/selkora-logger --config /etc/selkora/selkora_cfg.json "
          "$SELKORA_LOGGER_OPTIONS %i"})
        EXPECT_NE(unit.find(std::string("\n") + line + "\n"), std::string::npos) << line;

    const std::string analyze = located("systemd-analyze");
    // Without the tool the static checks above still count and the rest is skipped.
    if (analyze.empty())
        GTEST_SKIP() << "no systemd-analyze on this machine";
    // An instance of the template, checked against the unpacked programs; the system's own
    // targets it is ordered against come from this machine.
    const fs::path units = unpacked("lib/systemd/system");
    // The error_code makes a missing folder yield no entries instead of throwing; skip_existing
    // keeps any target the package ships.
    for (const char* folder : {"/lib/systemd/system", "/usr/lib/systemd/system"}) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error))
            if (entry.path().extension() == ".target" && entry.is_regular_file())
                fs::copy_file(entry.path(), units / entry.path().filename(),
                              fs::copy_options::skip_existing);
    }
    // An instance name is needed for verify, so the template is copied as instance 0.
    const fs::path instance = dir.path() / "selkora-logger@0.service";
    fs::copy_file(units / "selkora-logger@.service", instance);
    int status = 0;
    // Passing status keeps run_tool from failing on its own; both the exit code and an empty error
    // output are checked below.
    run_tool(analyze, {"verify", "--man=no", "--root=" + unpacked("").string(), instance.string()},
             dir.path(), &status);
    EXPECT_EQ(status, 0) << read_all(dir.path() / "tool.err");
    EXPECT_EQ(read_all(dir.path() / "tool.err"), "");
}

TEST_F(Package, TheUnpackedLoggerLogsTheUnpackedSimulator) {
    // Points the logger's state folder into scratch, where the last check looks for its diagnostic
    // log.
    ScopedEnvironment state("XDG_STATE_HOME", (dir.path() / "state").string());
    const fs::path config = dir.path() / "selkora_cfg.json";
    const fs::path logs = dir.path() / "logs";
    write_single_instrument_config(config, UUID, generic_entry(logs));
    const fs::path port = dir.path() / "port";
    ChildProcess sim(unpacked("usr/bin/selkora-sim").string(),
                     {"generic", "--pty", port.string(), "--rate", "40", "--count", "60"},
                     dir.path() / "sim.out");
    ASSERT_TRUE(eventually([&] { return fs::exists(port); }));
    ChildProcess logger(unpacked("usr/bin/selkora-logger").string(),
                        {"--config", config.string(), "0", "--port", port.string()},
                        dir.path() / "logger.out");
    ASSERT_TRUE(eventually([&] {
        const auto records = log_records(logs, ".csv");
        // Only the newest record is checked, so the wait ends once it carries ",59,".
        return !records.empty() && records.back().find(",59,") != std::string::npos;
    })) << read_all(dir.path() / "logger.out");
    logger.signal(SIGTERM);
    EXPECT_EQ(logger.wait(), 0);

    // Off a terminal: notes as lines of their own, no live line drawn in place.
    const std::string output = read_all(dir.path() / "logger.out");
    EXPECT_NE(output.find("  Logging GEN 001 on"), std::string::npos) << output;
    // Output goes to a file, so no carriage returns or ANSI escape sequences may appear.
    EXPECT_EQ(output.find('\r'), std::string::npos) << output;
    EXPECT_EQ(output.find("\033["), std::string::npos) << output;
    // An installed program keeps its diagnostic log in the user's state folder.
    EXPECT_FALSE(files_with(dir.path() / "state" / "selkora" / "logs", ".log").empty());
}

TEST_F(Package, TheUnpackedDesktopProgramStartsOnItsInstalledResources) {
    const fs::path program = unpacked("usr/bin/selkora");
    // rfind with position 0 tests that the help text starts with the usage line.
    EXPECT_EQ(run_tool(program.string(), {"--help"}, dir.path()).rfind("usage: selkora", 0), 0u);

    ScopedEnvironment state("XDG_STATE_HOME", (dir.path() / "state").string());
    // The offscreen Qt platform lets the window be built without a display.
    ScopedEnvironment platform("QT_QPA_PLATFORM", "offscreen");
    // The configuration is placed next to the unpacked program and removed once it has exited.
    write_single_instrument_config(unpacked("usr/bin/selkora_cfg.json"), UUID,
                                   generic_entry(dir.path() / "logs"));
    ChildProcess selkora(program.string(), {"0"}, dir.path() / "selkora.out");
    const fs::path logs = dir.path() / "state" / "selkora" / "logs";
    // The main window is built from the installed forms once the instrument is loaded.
    ASSERT_TRUE(eventually([&] {
        const auto files = files_with(logs, ".log");
        return !files.empty() &&
               read_all(files.back()).find("Loading instrument") != std::string::npos;
    })) << read_all(dir.path() / "selkora.out");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    selkora.signal(SIGTERM);
    EXPECT_EQ(selkora.wait(), 0) << read_all(dir.path() / "selkora.out");
    fs::remove(unpacked("usr/bin/selkora_cfg.json"));
    // The newest diagnostic log must hold no ERROR or CRITICAL entry.
    const std::string diagnostic = read_all(files_with(logs, ".log").back());
    EXPECT_EQ(diagnostic.find(" ERROR "), std::string::npos) << diagnostic;
    EXPECT_EQ(diagnostic.find(" CRITICAL "), std::string::npos) << diagnostic;
}
