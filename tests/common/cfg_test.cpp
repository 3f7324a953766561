/*
 * Checks Cfg, which reads and writes a JSON configuration file holding an "instruments" object
 * keyed by UUID and an "interfaces" object. The fixture gives each test its own folder and reads
 * or writes the file byte for byte. The tests cover turning an older instruments array into UUID
 * keys, byte strings, the error type for each kind of bad file, and one-line messages naming line
 * and column. They also cover creating a missing file, resolving a position or UUID, and two
 * processes adding entries at the same time.
 */
#include "common/cfg.h"

#include "common/json.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

using namespace selkora;
namespace fs = std::filesystem;

namespace {

class CfgFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep folders apart between tests and between concurrent
        // test runs.
        dir_ = fs::temp_directory_path() /
               ("cfg_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        file_ = dir_ / "selkora_cfg.json";
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Writes the text exactly, truncating any earlier content.
    void put(const std::string& text) { std::ofstream(file_, std::ios::binary) << text; }
    std::string content() const {
        std::ifstream in(file_, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir_, file_;
};

} // namespace

TEST_F(CfgFile, MigratesTheArrayFormOnceAndKeepsTheUuids) {
    put(R"({"instruments": [{"model": "A"}, {"model": "B"}]})");
    Cfg cfg(file_);
    cfg.read();
    // Array entries get UUID keys in array order, so A comes before B.
    ASSERT_EQ(cfg.instruments.size(), 2u);
    auto it = cfg.instruments.begin();
    const std::string first = it->first;
    EXPECT_EQ(it->second.as_map().at("model"), Value("A"));
    EXPECT_EQ((++it)->second.as_map().at("model"), Value("B"));
    EXPECT_EQ(first.size(), 36u);
    // A UUID in 8-4-4-4-12 form is 36 characters long, and character 14 is its version digit.
    EXPECT_EQ(first[14], '1'); // version 1

    // A second reader sees the same key, so the first read wrote the migrated object form back to
    // the file.
    Cfg again(file_);
    again.read();
    EXPECT_EQ(again.instruments.begin()->first, first);
    EXPECT_TRUE(parse_json(content()).as_map().at("instruments").is_map());
}

TEST_F(CfgFile, WritesByteStringsAndAnInterfacesMember) {
    put(R"({"instruments": {"u1": {"terminator": {"__bytes__": "ascii", "content": "\r\n"}}}})");
    Cfg cfg(file_);
    cfg.read();
    EXPECT_TRUE(cfg.interfaces.empty());
    EXPECT_EQ(cfg.instruments.at("u1").as_map().at("terminator"), Value(Bytes{"\r\n"}));
    cfg.write();
    // Writing adds the absent "interfaces" member after "instruments" and encodes the bytes again
    // as an ascii object.
    EXPECT_EQ(content(), R"({"instruments": {"u1": {"terminator": {"__bytes__": "ascii", )"
                         R"("content": "\r\n"}}}, "interfaces": {}})");
}

// A single Cfg reports each failure type in turn: MissingInstrumentsError, then ValueError for
// non-JSON text, then IoError once the file is gone.
TEST_F(CfgFile, RefusesFilesWithoutInstruments) {
    put(R"({"interfaces": {}})");
    Cfg cfg(file_);
    EXPECT_THROW(cfg.read(), MissingInstrumentsError);
    put("not json");
    EXPECT_THROW(cfg.read(), ValueError);
    fs::remove(file_);
    EXPECT_THROW(cfg.read(), IoError);
}

TEST_F(CfgFile, RefusesBrokenFilesInOneLineOfPlainWords) {
    // Columns count from 1. In the first case the x is character 18. In the third case the x is
    // character 19 of the second line.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"instruments": {x}})", "line 1, column 18: expected a name in double quotes"},
        {R"({"instruments" {}})", "line 1, column 16: expected ':' after the name"},
        {"{\"instruments\": {},\n \"interfaces\": {} x", "line 2, column 19: expected ',' or '}'"},
        {R"({"instruments": {"u": [1 2]}})", "line 1, column 26: expected ',' or ']'"},
        {R"({"instruments": {}} {})", "line 1, column 21: unexpected text after the end"},
        {R"({"instruments": {"u": )", "line 1, column 23: the file ends too early"},
        {"{\"instruments\": {\"u\": \"abc}}", "a text in double quotes is broken"},
        {"  \n", "the file is empty"},
        {R"([{"model": "A"}])", "the file holds no JSON object {...}"},
        {R"({"instruments": 3})", "\"instruments\" is not an object"},
        {R"({"instruments": {"u": 3}})", "an entry of \"instruments\" is not an object"},
        {R"({"instruments": [3]})", "an entry of \"instruments\" is not an object"},
        {R"({"instruments": {}, "interfaces": []})", "\"interfaces\" is not an object"},
    };
    for (const auto& [text, reason] : cases) {
        put(text);
        Cfg cfg(file_);
        try {
            cfg.read();
            ADD_FAILURE() << "accepted " << text;
        } catch (const ConfigurationFileError& error) {
            const std::string message = error.what();
            // rfind with position 0 matches only at the start, so the message must begin with the
            // path and this phrase.
            EXPECT_EQ(message.rfind(file_.string() + ": not a valid configuration file: ", 0), 0u)
                << message;
            EXPECT_NE(message.find(reason), std::string::npos) << text << "\n" << message;
            EXPECT_EQ(message.find("exception"), std::string::npos) << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        }
    }
}

TEST_F(CfgFile, AMissingFileIsCreatedEmptyAndAnExistingOneIsLeftAlone) {
    Cfg cfg(file_);
    // Returns true when it writes a fresh skeleton and false when a file already exists, which it
    // leaves untouched.
    EXPECT_TRUE(cfg.create_if_missing());
    EXPECT_EQ(content(), R"({"instruments": {}, "interfaces": {}})");
    cfg.read();
    EXPECT_TRUE(cfg.instruments.empty());
    put(R"({"instruments": {"u1": {}}})");
    EXPECT_FALSE(cfg.create_if_missing());
    EXPECT_EQ(content(), R"({"instruments": {"u1": {}}})");
}

TEST_F(CfgFile, ResolvesPositionsAndUuids) {
    put(R"({"instruments": {"u1": {}, "u2": {}}})");
    Cfg cfg(file_);
    cfg.read();
    // A number is a 0-based position, so "1" is the second entry, u2. An out-of-range position or
    // unknown UUID gives an empty string.
    EXPECT_EQ(cfg.resolve("1"), "u2");
    EXPECT_EQ(cfg.resolve("u1"), "u1");
    EXPECT_EQ(cfg.resolve("2"), "");
    EXPECT_EQ(cfg.resolve("u3"), "");
}

TEST_F(CfgFile, ConcurrentWritersLoseNoEntry) {
    put(R"({"instruments": {}})");
    constexpr int WRITERS = 2, ENTRIES = 40;
    for (int w = 0; w < WRITERS; ++w) {
        // Each child adds 40 entries and leaves through _exit, which skips the exit handlers it
        // inherited from the test process. The total of 80 holds only if every update keeps the
        // other process's entries.
        if (::fork() == 0) {
            Cfg cfg(file_);
            for (int i = 0; i < ENTRIES; ++i)
                cfg.update_instrument("w" + std::to_string(w) + "_" + std::to_string(i),
                                      Map{{"model", "M"}});
            ::_exit(0);
        }
    }
    for (int w = 0; w < WRITERS; ++w) {
        int status = 0;
        ::wait(&status);
        // A status of 0 means the child ended by exiting with code 0.
        EXPECT_EQ(status, 0);
    }
    Cfg cfg(file_);
    cfg.read();
    EXPECT_EQ(cfg.instruments.size(), static_cast<std::size_t>(WRITERS * ENTRIES));
}
