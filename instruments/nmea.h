#pragma once
// The NMEA 0183 driver: logs chosen fields of the sentences of a navigation receiver, addressed
// by their names (sentence_fields.h) plus latitude and longitude in signed degrees.
#include "codecs/nmea/nmea_sentence.h"
#include "instruments/instrument.h"
#include "instruments/instrument_gui_members.h"

#include <map>

namespace selkora {

class NMEA : public Instrument, public InstrumentGuiMembers {
public:
    static const std::vector<std::string> REQUIRED_CFG_FIELDS;

    NMEA(std::string uuid, Map cfg, InstrumentSignals& signal);

    void setup(const Map& cfg) override;
    // One value per variable; a sentence that is not one fails (counted as corrupted).
    List parse(std::string_view packet) override;
    void handle_data(const List& data, double timestamp) override;
    std::vector<std::string> required_cfg_fields() const override { return REQUIRED_CFG_FIELDS; }

    // Where a variable's value comes from in a sentence of one type.
    static constexpr int ABSENT = -1;
    static constexpr int LATITUDE = -2;
    static constexpr int LONGITUDE = -3;

private:
    // Per sentence type: the source of each variable (a field index or one of the above) and
    // the fields latitude and longitude come from.
    struct TypeSources {
        std::vector<int> variables;
        int lat = ABSENT, lat_dir = ABSENT, lon = ABSENT, lon_dir = ABSENT;
    };

    Value missing_value(std::size_t variable) const;
    Value field_value(const nmea::Sentence& sentence, const TypeSources& sources,
                      std::size_t variable) const;

    std::vector<bool> numeric_;
    std::map<std::string, TypeSources, std::less<>> sources_;
    nmea::Sentence sentence_;
};

} // namespace selkora
