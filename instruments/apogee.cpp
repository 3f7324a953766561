/*
 * Drives an Apogee quantum sensor that answers requests: run writes a request whenever its buffer
 * is empty, gathers reply bytes until a read returns nothing, then hands the buffered reply to
 * data_received, which parses four bytes into a PAR value. Replies are logged raw as uppercase
 * hexadecimal by LogHexText. An alarm goes up once when no data arrives for longer than
 * DATA_TIMEOUT and comes down when data returns. buffer_ is shared by run and data_received;
 * data_received empties it, which is what triggers the next request.
 */
#include "instruments/apogee.h"

#include "common/bytes_text.h"
#include "common/errors.h"
#include "instruments/log_text.h"

#include <bit>
#include <cstdio>
#include <cstring>

namespace selkora {

const std::vector<std::string> ApogeeQuantumSensor::REQUIRED_CFG_FIELDS = {
    "model", "serial_number", "module", "log_path", "log_raw", "log_products"};

namespace {

// Replies are binary: as UTF-8 text, bytes from 0x80 would be lost and CR or LF would split a
// line, so each reply is logged as hexadecimal text that gives the frame back.
class LogHexText final : public LogText {
public:
    using LogText::LogText;

    // The hex text goes through LogText::write with the reply's timestamp, so each line pairs a
    // time with one frame.
    void write_packet(std::string_view packet, double timestamp) override {
        write(hex_upper(packet), timestamp);
    }

protected:
    // Two header lines: column names, then their formats.
    void write_header() override {
        write_bytes("time,packet\n");
        write_bytes("yyyy/mm/dd HH:MM:SS.fff,hex\n");
    }
};

} // namespace

ApogeeQuantumSensor::ApogeeQuantumSensor(std::string uuid, Map cfg, InstrumentSignals& signal)
    : Instrument(std::move(uuid), std::move(cfg), signal, "ApogeeQuantumSensor") {
    default_serial_baudrate = 19200;
    default_serial_parity = "E";
    default_serial_timeout = 0.1;
    widget_aux_data_enabled = true;
    widget_aux_data_variable_names = {"PAR (umol/m2/s)"};
}

// Fixes a single PAR variable and erases variable_columns and variable_types so the base setup
// gets none from the config.
void ApogeeQuantumSensor::setup(const Map& cfg) {
    Map entry = cfg;
    entry["variable_names"] = List{"PAR"};
    entry["variable_units"] = List{"umol/m2/s"};
    entry["variable_precision"] = List{"%.5f"};
    // Replies are framed by silence; the base requires a terminator, and this one is never used.
    entry["terminator"] = Bytes{"\r\n"};
    entry.erase("variable_columns");
    entry.erase("variable_types");
    Instrument::setup(entry, [](Map& log_cfg, LogFile::NewFileSignal signal_new_file) {
        return std::make_unique<LogHexText>(log_cfg, std::move(signal_new_file));
    });
}

void ApogeeQuantumSensor::init_interface() {
    request_packet();
}

void ApogeeQuantumSensor::request_packet() {
    interface_->write(protocol.request(REG_FLOAT_CALIBRATED_MEASUREMENT, 2));
}

void ApogeeQuantumSensor::run() {
    const auto end_with_interface_error = [this](const IoError& e) {
        log().error("{}", e.what());
        raise_alarm(true);
    };
    // Set when init fails, so the read loop is skipped and the connection is closed straight away.
    bool failed = false;
    if (interface_->is_open()) {
        try {
            interface_->init();
            init_interface();
        } catch (const IoError& e) {
            end_with_interface_error(e);
            failed = true;
        }
    }
    std::optional<double> last_data;
    bool timed_out = false;
    while (!failed && alive() && interface_->is_open()) {
        try {
            const std::string data = interface_->read();
            const double now = clock().now();
            if (!data.empty()) {
                buffer_ += data;
                last_data = now;
                if (timed_out) {
                    timed_out = false;
                    raise_alarm(false);
                }
            } else {
                // An empty read ends a reply: the buffer goes to data_received with the time of
                // the last non-empty read, which is always set once buffer_ holds bytes.
                if (!buffer_.empty())
                    data_received(std::string(buffer_), *last_data);
                // The timeout alarm is raised once per silence; timed_out keeps it from repeating
                // until data arrives again and lowers it.
                if (last_data && now - *last_data > DATA_TIMEOUT && !timed_out) {
                    log().error("No data received during the past {:.2f} seconds",
                                now - *last_data);
                    timed_out = true;
                    raise_alarm(true);
                }
                flush_logs(now);
            }
            // An empty buffer means no reply is pending, so a new request is written; while the
            // sensor stays silent, this happens after every empty read.
            if (buffer_.empty()) {
                request_packet();
            } else if (buffer_.size() > max_buffer_length_) {
                log().warn("Buffer exceeded maximum length. Buffer emptied to prevent overflow");
                buffer_.clear();
            }
        } catch (const IoError& e) {
            // A read that fails because the operator closed the connection is no alarm.
            if (alive())
                end_with_interface_error(e);
            break;
        } catch (const std::exception& e) {
            log().warn("{}", e.what());
        }
    }
    // Runs after any exit from the loop, so the connection is closed even after an interface
    // error.
    try {
        close(false);
    } catch (const IoError& e) {
        end_with_interface_error(e);
    }
}

void ApogeeQuantumSensor::data_received(std::string_view data, double timestamp) {
    // The reply is copied and buffer_ cleared before parsing, so the next pass of run sends a new
    // request whether the reply parses or not.
    const std::string reply(data);
    buffer_.clear();
    try {
        handle_packet(reply, timestamp);
    } catch (const ValueError& e) {
        emit signal().packet_corrupted();
        log().warn("{}", e.what());
        log().debug("{}", bytes_repr(reply));
    } catch (const NotImplementedError& e) {
        emit signal().packet_corrupted();
        log().warn("{}", e.what());
        log().debug("{}", bytes_repr(reply));
    }
}

// The four data bytes are read big-endian as a float: 3F 80 00 00 gives bits 0x3F800000, that is
// 1.0.
List ApogeeQuantumSensor::parse(std::string_view packet) {
    const std::string data = protocol.handle_response(packet);
    if (data.size() != 4)
        throw ValueError("Expected 4 data bytes, received " + std::to_string(data.size()) + ".");
    std::uint32_t bits = 0;
    for (const char c : data)
        bits = (bits << 8) | static_cast<unsigned char>(c);
    return List{static_cast<double>(std::bit_cast<float>(bits))};
}

// Base handling first, then the value is shown in the aux panel with three decimals.
void ApogeeQuantumSensor::handle_data(const List& data, double timestamp) {
    Instrument::handle_data(data, timestamp);
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", data.at(0).as_double());
    emit signal().new_aux_data(List{std::string(text)});
}

} // namespace selkora
