// The NMEA sentence parser and the degrees reader on arbitrary lines.
#include "codecs/nmea/nmea_sentence.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    nmea::Sentence sentence;
    if (nmea::parse_sentence(line, sentence) == nullptr) {
        // Every view points into the line.
        for (const auto field : sentence.fields)
            if (field.data() < line.data() || field.data() + field.size() > line.data() + size)
                std::abort();
        if (sentence.fields.size() >= 2)
            nmea::degrees(sentence.fields[0], sentence.fields[1], true);
    }
    return 0;
}
