#pragma once
// HyperBB lines as the instrument writes them, for the simulator, benchmarks and fuzz seeds.
#include <string>

namespace hyperbb {

// One measurement in counts, before the instrument formats it.
struct Measurement {
    int scan_index = 1;
    int data_index = 1;
    int wavelength = 530;
    int pmt_gain = 2000;
    double sig_on[3] = {1200.5, 2500.25, 3500.75};
    double sig_off[3] = {100.0, 120.5, 140.75};
    double ref_on = 3000.5;
    double ref_off = 210.25;
    double led_temperature = 22.37;
    double water_temperature = 18.25;
    double depth = 3.5;
    double supply_voltage = 12.1;
};

// The line of `data_format` (HyperBBParser's constants) without its CR LF. The light format
// carries net counts and the first saturated channel.
std::string encode_line(int data_format, const Measurement& m);

} // namespace hyperbb
