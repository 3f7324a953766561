#pragma once
// A spectrometer serial number as registration and calibration files name it: a number, written
// in six digits, or a text (the stem of a .cgs file, "NA"), written as it is.
#include <string>
#include <variant>

namespace calibration {

class SpectrometerSerial {
public:
    SpectrometerSerial(long long number) : value_(number) {}
    SpectrometerSerial(std::string text) : value_(std::move(text)) {}
    SpectrometerSerial(const char* text) : value_(std::string(text)) {}

    // Digits only (at most 18) make a number; any other text stays text.
    static SpectrometerSerial from_text(const std::string& text);

    bool is_number() const { return std::holds_alternative<long long>(value_); }
    long long number() const { return std::get<long long>(value_); }
    // Six digits ("%06lld") for a number, the text otherwise.
    std::string text() const;

private:
    std::variant<long long, std::string> value_;
};

} // namespace calibration
