#pragma once
// The LISST-100X files of tests/fixtures/lisst, the golden values make_fixtures.py computed from
// them, and blocks as the instrument sends them.
#include "codecs/lisst/lisst_parser.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

inline std::string lisst_fixture(const char* name) {
    return (std::filesystem::path(SELKORA_FIXTURES) / "lisst" / name).string();
}

inline lisst::LISSTParser fixture_parser() {
    return lisst::LISSTParser(lisst_fixture("InstrumentData.txt"), lisst_fixture("Lisst.ini"),
                              lisst_fixture("ringarea.asc"), lisst_fixture("zsc.asc"));
}

// Every line of golden.txt with the given key, as numbers.
inline std::vector<std::vector<double>> golden(const std::string& key) {
    std::ifstream in(lisst_fixture("golden.txt"));
    std::vector<std::vector<double>> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        if (name != key)
            continue;
        std::vector<double> values;
        for (double v; fields >> v;)
            values.push_back(v);
        rows.push_back(values);
    }
    return rows;
}

// The text of a block: "{", each value and "}" on its own CR LF line.
inline std::string block_text(const std::vector<double>& values) {
    std::string text = "{\r\n";
    for (const double v : values)
        text += std::to_string(static_cast<std::int64_t>(v)) + "\r\n";
    return text + "}\r\n";
}
