// The Corvex console's replies on arbitrary bytes, cut into chunks where the input says:
// - the stream split alone: the pieces give back every byte they use, once and in order, and
//   cutting the stream anywhere yields the same pieces as splitting it whole;
// - the driver's data_received, which hands replies and stray bytes to parse_cmd (the reply
//   assembler, the parameter mirror, the listing map, a dump without a line behind it), both
//   logs in a scratch folder that nothing may leave.
#include "common/diag_log.h"
#include "fuzz_support.h"
#include "instruments/corvex.h"
#include "instruments/corvex/console_reply.h"
#include "instruments/corvex/stream_split.h"

#include <cstdint>
#include <cstdlib>

namespace {

namespace fs = std::filesystem;
using selkora::StreamPiece;
using selkora::StreamSplitter;

struct Piece {
    StreamPiece::Kind kind;
    std::string match;
    std::string body;
    bool registered;
    bool operator==(const Piece&) const = default;
};

bool is_dump(const Piece& piece) {
    return piece.kind == StreamPiece::Kind::prompt &&
           selkora::starts_with_icase(piece.body, "dump");
}

const StreamSplitter& splitter() {
    static const StreamSplitter instance({"MRDYLZ1001", "MRDYDZ1001", "MRDYLZ1002", "MRDYDZ1002"},
                                         [](std::string_view header) -> std::optional<std::size_t> {
                                             if (header.substr(0, 6) == "MRDDI4")
                                                 return 46;
                                             return std::nullopt;
                                         });
    return instance;
}

// Splits `buffer` as the driver does, appending the pieces to `out`; returns the bytes used,
// aborting when the pieces do not give back exactly those bytes.
std::size_t split_checked(std::string_view buffer, std::vector<Piece>& out) {
    std::vector<StreamPiece> pieces;
    const std::size_t used = splitter().split(buffer, pieces);
    std::string given_back;
    for (const StreamPiece& piece : pieces) {
        given_back.append(piece.match).append(piece.body);
        out.push_back(
            {piece.kind, std::string(piece.match), std::string(piece.body), piece.registered});
    }
    if (used > buffer.size() || given_back != buffer.substr(0, used))
        std::abort();
    return used;
}

// A dump takes the line over: pieces are compared up to it, its body only as far as the
// chunks had brought it.
void check_split(std::string_view bytes, std::size_t chunk) {
    std::vector<Piece> whole;
    const std::size_t whole_used = split_checked(bytes, whole);

    std::vector<Piece> cut;
    std::string buffer;
    for (std::size_t at = 0; at < bytes.size() && (cut.empty() || !is_dump(cut.back()));
         at += chunk) {
        buffer.append(bytes.substr(at, chunk));
        buffer.erase(0, split_checked(buffer, cut));
    }
    if (!cut.empty() && is_dump(cut.back())) {
        if (whole.size() < cut.size() || !is_dump(whole[cut.size() - 1]) ||
            !std::equal(cut.begin(), cut.end() - 1, whole.begin()) ||
            !whole[cut.size() - 1].body.starts_with(cut.back().body))
            std::abort();
        return;
    }
    if (cut != whole || buffer != bytes.substr(whole_used))
        std::abort();
}

struct Driver {
    fs::path scratch;
    fs::path logs;
    selkora::CorvexSignals signal_set;
    std::unique_ptr<selkora::Corvex> corvex;
};

Driver& driver() {
    static Driver* instance = [] {
        selkora::diag::set_console_enabled(false);
        auto* d = new Driver;
        d->scratch = corvex_console::fuzzing::scratch_folder("replies");
        d->logs = d->scratch / "logs";
        const selkora::Map cfg{
            {"module", "corvex"},    {"manufacturer", "Corvex"},     {"model", "CVX"},
            {"serial_number", "12"}, {"log_path", d->logs.string()}, {"log_products", true},
            {"prt_kvs_sn", 1001},    {"sbd_kvs_sn", 1002},           {"px_reg_path_prt", ""},
            {"px_reg_path_sbd", ""}};
        d->corvex = std::make_unique<selkora::Corvex>("fuzz", cfg, d->signal_set);
        d->corvex->setup(cfg);
        d->corvex->log_start();
        return d;
    }();
    return *instance;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    corvex_console::fuzzing::write_seeds(
        *argc, *argv,
        {"\x07MRDYLZ1001,1,2,3\r\nCorvex> get cfg\r\nSENSTYPE CorvexRadiometer\r\nFRMPRTSN "
         "1001\r\n$Ok \r\nCorvex> ",
         std::string("\x03Corvex> list 0:\\\\DATA\r\nDIR name is 0:\\\\DATA\r\nType\tSize\tDate\t"
                     "Name\r\nFile\t512\t2024-03-15 09:30:05\tLOG0010.TXT\r\nDir\t0\t2024-03-15 "
                     "09:30:05\tOLD\r\n2 entries\r\n$Ok \r\nMRDDI4") +
             std::string(40, '\x01') + "\r\nCorvex> ",
         "\x05Corvex> get FRMSBDSN\r\nMRDYDZ1002,7,8\r\n$Ok 1002\r\nCMC <- stop\r\n$Error: "
         "(3)\r\nCorvex> set FRMPRTSN 0\r\n$Ok \r\n",
         "\x0b"
         "Corvex> dump * 0:\\\\DATA\\\\LOG0010.TXT\r\n4869\r\n$Ok \r\nCorvex> "});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte chooses the chunk length, so a frame or reply is cut anywhere.
    const std::size_t chunk = 1 + data[0] % 64;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    check_split(bytes, chunk);

    Driver& d = driver();
    static double t = 1710495005;
    for (std::size_t at = 0; at < bytes.size(); at += chunk)
        d.corvex->data_received(bytes.substr(at, chunk), t += 0.01);
    d.corvex->parse_cmd(bytes, t);
    for (const auto& entry : fs::directory_iterator(d.scratch))
        if (entry.path() != d.logs)
            std::abort(); // something was written outside the log folder
    return 0;
}
