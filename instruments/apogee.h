#pragma once
// The Apogee quantum sensor driver: polls a PAR sensor over Modbus RTU, one read-holding-
// registers request at a time. A reply ends when the line falls silent for one read time-out,
// so the driver runs its own reader loop instead of framing by terminator.
#include "codecs/modbus/modbus_protocol.h"
#include "instruments/instrument.h"
#include "instruments/instrument_gui_members.h"

namespace selkora {

class ApogeeQuantumSensor : public Instrument, public InstrumentGuiMembers {
public:
    // Register map of the sensor; each float occupies two registers.
    static constexpr std::uint16_t REG_FLOAT_CALIBRATED_MEASUREMENT = 0;
    static constexpr std::uint16_t REG_FLOAT_MILLIVOLTS_MEASUREMENT = 2;
    static constexpr std::uint16_t REG_FLOAT_IMMERSED_MEASUREMENT = 4;
    static constexpr std::uint16_t REG_FLOAT_SOLAR_MEASUREMENT = 6;
    static constexpr std::uint16_t REG_FLOAT_DEVICE_STATUS = 10;
    static constexpr std::uint16_t REG_FLOAT_DEVICE_FIRMWARE = 12;
    static constexpr std::uint16_t REG_FLOAT_DEVICE_MODEL = 18;
    static constexpr std::uint16_t REG_FLOAT_DEVICE_SERIAL_NUMBER = 20;
    static constexpr std::uint16_t REG_FLOAT_CAL_MULTIPLITER = 28;
    static constexpr std::uint16_t REG_FLOAT_CAL_OFFSET = 30;
    static constexpr std::uint16_t REG_FLOAT_IMMERSION_COEF = 32;
    static constexpr std::uint16_t REG_FLOAT_SOLAR_MULTIPLIER = 34;
    static constexpr std::uint16_t REG_INT_CALIBRATED_MEASUREMENT = 40;

    static const std::vector<std::string> REQUIRED_CFG_FIELDS;

    ApogeeQuantumSensor(std::string uuid, Map cfg, InstrumentSignals& signal);

    void setup(const Map& cfg) override;
    void init_interface() override;
    void run() override;
    // `data` is one whole reply; the buffer is emptied.
    void data_received(std::string_view data, double timestamp) override;
    void handle_data(const List& data, double timestamp) override;
    // [PAR]: the reply's four data bytes as a big-endian float.
    List parse(std::string_view packet) override;
    std::vector<std::string> required_cfg_fields() const override { return REQUIRED_CFG_FIELDS; }

    void request_packet();

    modbus::ModbusProtocol protocol{0x01};
};

} // namespace selkora
