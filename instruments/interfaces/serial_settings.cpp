/*
 * Turns open parameters into SerialSettings, then SerialSettings into termios. Parsing validates
 * each value with the same helpers that later build the flags (`speed_of`, `size_flag`,
 * `parity_flags`), so settings that parse cannot make `line_settings` throw. A missing or null key
 * keeps its default, except timeout, where null means block. `line_settings` changes only a copy;
 * `apply_serial_settings` reads the port's current attributes, converts them and sets them at
 * once.
 */
#include "instruments/interfaces/serial_settings.h"

#include "common/errors.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace selkora {

namespace {

// Only exact baud rates in this table are accepted: 19200 maps to B19200, while 14400 has no entry
// and throws.
constexpr std::array<std::pair<int, speed_t>, 30> kSpeeds{{
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
}};

// Treats a null value like a missing key, so the caller keeps its default.
const Value* given(const Map& parameters, std::string_view key) {
    const Value* value = parameters.find(key);
    return value && !value->is_null() ? value : nullptr;
}

// Both a missing port and an empty port text are rejected.
std::string port_of(const Map& parameters) {
    const Value* port = given(parameters, "port");
    if (!port || port->as_text().empty())
        throw ValueError("SerialInterface requires a port.");
    return port->as_text();
}

speed_t speed_of(int baudrate) {
    const auto it = std::find_if(kSpeeds.begin(), kSpeeds.end(),
                                 [&](const auto& entry) { return entry.first == baudrate; });
    if (it == kSpeeds.end())
        throw ValueError("Invalid baud rate " + std::to_string(baudrate) + ".");
    return it->second;
}

tcflag_t size_flag(int bytesize) {
    switch (bytesize) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    case 8:
        return CS8;
    }
    throw ValueError("Invalid byte size " + std::to_string(bytesize) + ".");
}

tcflag_t parity_flags(char parity) {
    switch (parity) {
    case 'N':
        return 0;
    case 'E':
        return PARENB;
    case 'O':
        return PARENB | PARODD;
    case 'M':
        return PARENB | CMSPAR | PARODD;
    case 'S':
        return PARENB | CMSPAR;
    }
    throw ValueError(std::string("Invalid parity ") + parity + ".");
}

// Must be exactly one character. `parity_flags` is called only to validate it, and its cases are
// upper case, so "n" or "none" throws.
char parity_of(const Map& parameters) {
    const Value* parity = given(parameters, "parity");
    if (!parity)
        return 'N';
    const std::string& text = parity->as_text();
    if (text.size() != 1)
        throw ValueError("Invalid parity " + text + ".");
    parity_flags(text[0]);
    return text[0];
}

double stopbits_of(const Map& parameters) {
    const Value* stopbits = given(parameters, "stopbits");
    if (!stopbits)
        return 1;
    const double value = stopbits->as_double();
    // Only 1, 1.5 and 2 are allowed, compared exactly as doubles.
    if (value != 1 && value != 1.5 && value != 2)
        throw ValueError("Invalid stop bits " + stopbits->to_text() + ".");
    return value;
}

std::optional<double> timeout_of(const Map& parameters) {
    // Uses `find` rather than `given`, because here null has a meaning: absent gives 2 seconds,
    // null gives nullopt (block), and a negative value throws. Zero is allowed.
    const Value* timeout = parameters.find("timeout");
    if (!timeout)
        return 2.0;
    if (timeout->is_null())
        return std::nullopt;
    if (timeout->as_double() < 0)
        throw ValueError("Invalid time-out " + timeout->to_text() + ".");
    return timeout->as_double();
}

} // namespace

SerialSettings parse_serial_settings(const Map& parameters) {
    SerialSettings settings;
    settings.port = port_of(parameters);
    if (const Value* baudrate = given(parameters, "baudrate"))
        settings.baudrate = static_cast<int>(baudrate->as_int());
    // Validates the baud rate whether it came from the parameters or is the default; the result is
    // discarded.
    speed_of(settings.baudrate);
    if (const Value* bytesize = given(parameters, "bytesize"))
        settings.bytesize = static_cast<int>(bytesize->as_int());
    size_flag(settings.bytesize);
    settings.parity = parity_of(parameters);
    settings.stopbits = stopbits_of(parameters);
    settings.timeout = timeout_of(parameters);
    return settings;
}

// Works on a copy of `current`, so it is testable without a port. Example: bytesize 7, parity 'E',
// stopbits 2 give CS7 | PARENB | CSTOPB, plus CLOCAL and CREAD.
termios line_settings(const SerialSettings& settings, termios current) {
    termios tio = current;
    ::cfmakeraw(&tio);
    // Turns off software flow control and input parity checking.
    tio.c_iflag &= ~(IXOFF | IXANY | INPCK);
    // Every size, parity, stop and hardware-flow bit is cleared first, so none left over from
    // `current` can mix with the new ones. CLOCAL ignores the modem lines, and CREAD enables the
    // receiver.
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    tio.c_cflag |= CLOCAL | CREAD | size_flag(settings.bytesize) | parity_flags(settings.parity);
    // termios has no 1.5 stop bits; two is the nearest setting a line can be given.
    if (settings.stopbits != 1)
        tio.c_cflag |= CSTOPB;
    // Reads wait in poll, so the driver's own read never blocks.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    const speed_t speed = speed_of(settings.baudrate);
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    return tio;
}

// The port is read first so that fields this code does not touch keep their values; TCSANOW
// applies the change without waiting for output to drain.
void apply_serial_settings(int fd, const SerialSettings& settings) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        throw IoError(std::strerror(errno));
    tio = line_settings(settings, tio);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0)
        throw IoError(std::strerror(errno));
}

} // namespace selkora
