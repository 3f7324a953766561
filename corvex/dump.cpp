// The object dump of the containers: a binary form only this library reads, described in
// corvex/README.md. Numbers are little-endian; every length is checked against what is left of
// the file before anything is allocated.
#include "common/atomic_file.h"
#include "common/diag_log.h"
#include "common/errors.h"
#include "corvex/corvex_data.h"
#include "corvex/corvex_prod.h"
#include "corvex/product_file.h"

#include <bit>
#include <cstring>
#include <fstream>
#include <sstream>

namespace corvex {
namespace {

namespace fs = std::filesystem;

// The Writer copies numbers byte for byte from memory and the Reader copies them back the same
// way, so on a big-endian machine the bytes would not follow the little-endian form without any
// other error.
static_assert(std::endian::native == std::endian::little,
              "the dump form stores numbers little-endian as they lie in memory");

// Every dump opens with these eight bytes, then the four-byte FORMAT_VERSION and one kind byte;
// read_dump_file rejects a file with any other version before its body is read.
constexpr char MAGIC[8] = {'C', 'R', 'V', 'X', 'D', 'U', 'M', 'P'};
constexpr std::uint32_t FORMAT_VERSION = 1;
// The kind byte tells a CorvexData dump (1) from a CorvexProd dump (2); each read_dump accepts
// only its own kind.
constexpr std::uint8_t KIND_DATA = 1;
constexpr std::uint8_t KIND_PROD = 2;
// Used by product_file_path when write_dump is given a directory instead of a file.
constexpr const char* DUMP_EXTENSION = ".crvxdump";

// Builds a dump in memory: each call appends to `out` and the whole string goes to disk after the
// last field, so the order of calls is the file's layout and must match the Reader calls in the
// get_ functions one for one.
class Writer {
public:
    std::string out;

    // Appends the object's bytes as they lie in memory, which is why the static_assert above and
    // the fixed-width integer types matter; meant for fixed-size numbers.
    template <typename T> void raw(const T& value) {
        out.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void u8(std::uint8_t value) { raw(value); }
    void u64(std::uint64_t value) { raw(value); }
    void i64(std::int64_t value) { raw(value); }
    void f64(double value) { raw(value); }
    // Length-prefixed: eight bytes of size, then the characters with no terminator, so "abc" takes
    // 11 bytes.
    void text(const std::string& value) {
        u64(value.size());
        out += value;
    }
    // Count first, then the elements' raw bytes in one append; the container must keep its
    // elements contiguous, as std::vector does, so three doubles take 8 + 24 bytes.
    template <typename Container> void numbers(const Container& values) {
        u64(values.size());
        out.append(reinterpret_cast<const char*>(values.data()),
                   values.size() * sizeof(typename Container::value_type));
    }
};

// Reads a dump held wholly in memory from front to back; `at_` only moves forward and every read
// first checks that enough bytes remain, throwing ValueError otherwise, which read_dump_file turns
// into its "Not a Corvex data dump" error.
class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}

    // memcpy rather than a pointer cast, since a field may start at any offset in the buffer.
    template <typename T> T raw() {
        need(sizeof(T));
        T value;
        std::memcpy(&value, in_.data() + at_, sizeof value);
        at_ += sizeof value;
        return value;
    }
    std::uint8_t u8() { return raw<std::uint8_t>(); }
    std::uint64_t u64() { return raw<std::uint64_t>(); }
    std::int64_t i64() { return raw<std::int64_t>(); }
    double f64() { return raw<double>(); }
    // A count of items of at least `item_size` bytes each, no more than the file still holds.
    std::size_t count(std::size_t item_size) {
        const std::uint64_t n = u64();
        // The bound divides the bytes left instead of multiplying n by item_size, so a huge n
        // cannot overflow the product; with 40 bytes left after the count and item_size 16, any n
        // above 2 is refused. An item_size of 0 turns the check off, for counts that no items
        // follow.
        if (item_size && n > (in_.size() - at_) / item_size)
            throw selkora::ValueError("count");
        return static_cast<std::size_t>(n);
    }
    std::string text() {
        // count(1) guarantees the n characters are all still in the buffer, so substr never cuts
        // short.
        const std::size_t n = count(1);
        std::string value(in_.substr(at_, n));
        at_ += n;
        return value;
    }
    template <typename Container> Container numbers() {
        using T = typename Container::value_type;
        // count bounds n by the remaining bytes over sizeof(T), so n * sizeof(T) neither overflows
        // nor reaches past the end, and the allocation is never larger than the file.
        const std::size_t n = count(sizeof(T));
        Container values(n);
        std::memcpy(values.data(), in_.data() + at_, n * sizeof(T));
        at_ += n * sizeof(T);
        return values;
    }
    // read_dump_file checks this after the body to refuse a file with bytes left over.
    bool done() const { return at_ == in_.size(); }

private:
    void need(std::size_t n) const {
        // at_ never exceeds the size, so the subtraction cannot wrap.
        if (in_.size() - at_ < n)
            throw selkora::ValueError("truncated");
    }
    std::string_view in_;
    // Offset of the next unread byte.
    std::size_t at_ = 0;
};

// Meta values: tag 0 missing, 1 integer, 2 double, 3 text, 4 time.
void put(Writer& w, const MetaValue& value) {
    // The tag is the variant's index, so the fixed cases in get_meta hold only while MetaValue
    // keeps its alternatives in the order listed above; a missing value writes the tag alone.
    w.u8(static_cast<std::uint8_t>(value.index()));
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::int64_t>)
                w.i64(v);
            else if constexpr (std::is_same_v<T, double>)
                w.f64(v);
            else if constexpr (std::is_same_v<T, std::string>)
                w.text(v);
            else if constexpr (std::is_same_v<T, DateTime>)
                w.i64(v.ns);
        },
        value);
}

// Reads one tag byte and then the value it announces; a tag above 4 is a ValueError.
MetaValue get_meta(Reader& r) {
    switch (r.u8()) {
    case 0:
        return {};
    case 1:
        return r.i64();
    case 2:
        return r.f64();
    case 3:
        return r.text();
    case 4:
        return DateTime{r.i64()};
    }
    throw selkora::ValueError("meta tag");
}

// Wavelengths then values, each as a counted array of doubles; get_series reads them back in the
// same order.
void put(Writer& w, const Series& series) {
    w.numbers(series.wavelength);
    w.numbers(series.values);
}

Series get_series(Reader& r) {
    Series series;
    series.wavelength = r.numbers<std::vector<double>>();
    series.values = r.numbers<std::vector<double>>();
    return series;
}

// The shared wavelength array, then the column count and each column as its name followed by its
// counted values.
void put(Writer& w, const WavelengthTable& table) {
    w.numbers(table.wavelength);
    w.u64(table.columns.size());
    for (const auto& [name, values] : table.columns) {
        w.text(name);
        w.numbers(values);
    }
}

WavelengthTable get_wavelength_table(Reader& r) {
    WavelengthTable table;
    table.wavelength = r.numbers<std::vector<double>>();
    // 16 bytes is the least a column can take, an empty name's length plus an empty array's count,
    // so count refuses more columns than the file could hold.
    for (std::size_t i = 0, n = r.count(16); i < n; ++i) {
        const std::string name = r.text();
        table.columns[name] = r.numbers<std::vector<double>>();
    }
    return table;
}

// A map of variant values: each entry its key, its alternative index and the value.
template <typename Variant> void put(Writer& w, const OrderedMap<Variant>& map) {
    // put(w, v) picks at compile time the overload for the alternative's type, so every
    // alternative of Variant needs a put overload above.
    w.u64(map.size());
    for (const auto& [key, value] : map) {
        w.text(key);
        w.u8(static_cast<std::uint8_t>(value.index()));
        std::visit([&](const auto& v) { put(w, v); }, value);
    }
}

// Walks the variant's alternatives at compile time, one instantiation per index I, and builds the
// one whose position equals the runtime tag: for a tag of 1 the I = 0 step does not match and
// hands over to I = 1, which reads it; a tag at or past the number of alternatives reaches the
// else branch.
template <typename Variant, std::size_t I = 0>
Variant get_alternative(Reader& r, std::size_t index) {
    if constexpr (I < std::variant_size_v<Variant>) {
        if (index == I) {
            using T = std::variant_alternative_t<I, Variant>;
            if constexpr (std::is_same_v<T, MetaValue>)
                return get_meta(r);
            else if constexpr (std::is_same_v<T, Series>)
                return get_series(r);
            else
                return get_wavelength_table(r);
        }
        return get_alternative<Variant, I + 1>(r, index);
    } else {
        throw selkora::ValueError("value tag");
    }
}

template <typename Variant> OrderedMap<Variant> get_map(Reader& r) {
    OrderedMap<Variant> map;
    // 10 bytes is the least an entry can use: the key's length, the alternative tag and, for a
    // missing meta value, its own tag.
    for (std::size_t i = 0, n = r.count(10); i < n; ++i) {
        const std::string key = r.text();
        map[key] = get_alternative<Variant>(r, r.u8());
    }
    return map;
}

void put(Writer& w, const Meta& meta) {
    w.u64(meta.size());
    for (const auto& [key, value] : meta) {
        w.text(key);
        put(w, value);
    }
}

Meta get_meta_map(Reader& r) {
    Meta meta;
    // 9 bytes per entry at least: the key's length and the meta tag.
    for (std::size_t i = 0, n = r.count(9); i < n; ++i) {
        const std::string key = r.text();
        meta[key] = get_meta(r);
    }
    return meta;
}

// This field order is the layout of the record block at the head of both dump kinds, and
// get_record reads it in exactly this order.
void put_record(Writer& w, const ProfileRecord& record) {
    const Reference& ref = record.ref;
    w.i64(ref.instrument);
    w.i64(ref.platform);
    w.i64(ref.udt);
    w.text(ref.site);
    w.text(ref.level);
    w.text(ref.mode);
    // Deployment is either a text or an integer; a 0 byte marks the text and a 1 byte the integer.
    if (const auto* text = std::get_if<std::string>(&ref.deployment)) {
        w.u8(0);
        w.text(*text);
    } else {
        w.u8(1);
        w.i64(std::get<std::int64_t>(ref.deployment));
    }
    w.text(ref.history);
    w.text(ref.version);
    put(w, record.meta);
    w.u64(record.flags.size());
    for (const auto& name : record.flags)
        w.text(name);
    // The two integrity values go in as their raw bytes; get_record reads back four bytes for
    // each.
    w.raw(record.integrity.platform.value());
    w.raw(record.integrity.instrument.value());
}

// Narrows a stored 64-bit number to int, rejecting values outside the 32-bit range instead of
// wrapping: 3000000000 throws ValueError.
int whole_int(std::int64_t value) {
    if (value < INT32_MIN || value > INT32_MAX)
        throw selkora::ValueError("number");
    return static_cast<int>(value);
}

void get_record(Reader& r, ProfileRecord& record) {
    Reference& ref = record.ref;
    ref.instrument = whole_int(r.i64());
    ref.platform = whole_int(r.i64());
    ref.udt = r.i64();
    ref.site = r.text();
    ref.level = r.text();
    ref.mode = r.text();
    // Any tag other than 0 reads an integer.
    if (r.u8() == 0)
        ref.deployment = r.text();
    else
        ref.deployment = r.i64();
    ref.history = r.text();
    ref.version = r.text();
    record.meta = get_meta_map(r);
    // 8 bytes per flag at least, its text length, bounds the flag count.
    for (std::size_t i = 0, n = r.count(8); i < n; ++i)
        record.flags.add(r.text());
    // Both are read as four-byte numbers; the platform value goes through
    // VelmarIntegrity::from_value and the instrument value through the CorvexIntegrity
    // constructor.
    record.integrity.platform = VelmarIntegrity::from_value(r.raw<std::uint32_t>());
    record.integrity.instrument = CorvexIntegrity(r.raw<std::uint32_t>());
}

// Channels: tag 0 none, 1 number, 2 wavelength.
void put(Writer& w, const FrameTable& table) {
    // Rows are a plain number here; the spectra and auxiliary columns carry their own lengths, and
    // get_table checks those against it.
    w.u64(table.rows());
    w.u64(table.spectral_position);
    w.text(table.spectral_group);
    w.u64(table.channels.size());
    for (const auto& channel : table.channels) {
        // As with meta values the tag is the channel variant's index; only the number and
        // wavelength alternatives are followed by a payload.
        w.u8(static_cast<std::uint8_t>(channel.index()));
        if (const auto* number = std::get_if<std::int64_t>(&channel))
            w.i64(*number);
        else if (const auto* wavelength = std::get_if<double>(&channel))
            w.f64(*wavelength);
    }
    w.u8(table.integer_counts);
    w.numbers(table.spectra);
    w.u64(table.auxiliary.size());
    for (const auto& column : table.auxiliary) {
        w.text(column.key);
        // One byte of type; Double and Text have their own layout, and every other type, Time
        // included, is stored as an array of 64-bit integers.
        w.u8(static_cast<std::uint8_t>(column.type));
        if (column.type == ColumnType::Double) {
            w.numbers(column.doubles);
        } else if (column.type == ColumnType::Text) {
            w.u64(column.texts.size());
            for (const auto& text : column.texts)
                w.text(text);
        } else {
            w.numbers(column.ints);
        }
    }
    w.u64(table.extra_spectra.size());
    for (const auto& block : table.extra_spectra) {
        w.text(block.group);
        w.numbers(block.values);
    }
}

// Reads in the writer's order and then checks the table's shape, because every length in the file
// is stored separately and the lengths could disagree.
FrameTable get_table(Reader& r) {
    FrameTable table;
    // No items follow either number, so item size 0 skips the bound; both are checked against the
    // table's shape below instead.
    const std::size_t rows = r.count(0);
    const std::size_t spectral_position = r.count(0);
    table.spectral_group = r.text();
    for (std::size_t i = 0, n = r.count(1); i < n; ++i) {
        switch (r.u8()) {
        case 0:
            table.channels.emplace_back();
            break;
        case 1:
            table.channels.emplace_back(r.i64());
            break;
        case 2:
            table.channels.emplace_back(r.f64());
            break;
        default:
            throw selkora::ValueError("channel tag");
        }
    }
    table.integer_counts = r.u8() != 0;
    table.spectra = r.numbers<SpectralValues>();
    for (std::size_t i = 0, n = r.count(10); i < n; ++i) {
        AuxColumn column;
        column.key = r.text();
        const std::uint8_t type = r.u8();
        // Time is the highest type accepted; a larger byte is refused before the cast, so the enum
        // never holds an unlisted value.
        if (type > static_cast<std::uint8_t>(ColumnType::Time))
            throw selkora::ValueError("column type");
        column.type = static_cast<ColumnType>(type);
        if (column.type == ColumnType::Double) {
            column.doubles = r.numbers<std::vector<double>>();
        } else if (column.type == ColumnType::Text) {
            // At least 8 bytes per text, its length, bounds the number of texts.
            for (std::size_t t = 0, m = r.count(8); t < m; ++t)
                column.texts.push_back(r.text());
        } else {
            column.ints = r.numbers<std::vector<std::int64_t>>();
        }
        // Each auxiliary column must match the row count read at the start.
        if (column.size() != rows)
            throw selkora::ValueError("column length");
        table.auxiliary.push_back(std::move(column));
    }
    for (std::size_t i = 0, n = r.count(9); i < n; ++i) {
        SpectralBlock block;
        block.group = r.text();
        block.values = r.numbers<SpectralValues>();
        table.extra_spectra.push_back(std::move(block));
    }
    // Spectra hold rows × channels values: with 3 rows and 4 channels, cells is 12, and the main
    // spectra and every extra block must hold exactly 12 values.
    const std::size_t cells = rows * table.channels.size();
    // If rows * channels wrapped around, dividing back by the channel count no longer gives rows,
    // so an overflowing shape is refused; spectral_position may equal the number of auxiliary
    // columns but not exceed it.
    if (spectral_position > table.auxiliary.size() ||
        (!table.channels.empty() && cells / table.channels.size() != rows) ||
        table.spectra.size() != cells)
        throw selkora::ValueError("table shape");
    for (const auto& block : table.extra_spectra)
        if (block.values.size() != cells)
            throw selkora::ValueError("table shape");
    // Position and size are set only once every length is known to agree.
    table.spectral_position = spectral_position;
    table.resize(rows);
    return table;
}

void put(Writer& w, const VelmarData& platform) {
    // The six times go out in this fixed order, which get_platform mirrors with pointers to the
    // same members.
    for (const TimeNs time :
         {platform.datetime_start, platform.datetime_surface, platform.datetime_end,
          platform.datetime_crvx_start, platform.datetime_crvx_stop, platform.datetime_gps_fix})
        w.i64(time);
    w.f64(platform.latitude);
    w.f64(platform.longitude);
    // The named observation arrays follow, then the four position arrays, each with its own count.
    w.u64(platform.obs.size());
    for (const auto& [name, values] : platform.obs) {
        w.text(name);
        w.numbers(values);
    }
    w.numbers(platform.pos.timestamp);
    w.numbers(platform.pos.pressure);
    w.numbers(platform.pos.buoyancy);
    w.numbers(platform.pos.speed);
}

VelmarData get_platform(Reader& r) {
    VelmarData platform;
    for (TimeNs* time :
         {&platform.datetime_start, &platform.datetime_surface, &platform.datetime_end,
          &platform.datetime_crvx_start, &platform.datetime_crvx_stop, &platform.datetime_gps_fix})
        *time = r.i64();
    platform.latitude = r.f64();
    platform.longitude = r.f64();
    // 16 bytes per observation at least: the name's length and the array's count.
    for (std::size_t i = 0, n = r.count(16); i < n; ++i) {
        const std::string name = r.text();
        platform.obs[name] = r.numbers<std::vector<double>>();
    }
    platform.pos.timestamp = r.numbers<std::vector<TimeNs>>();
    platform.pos.pressure = r.numbers<std::vector<double>>();
    platform.pos.buoyancy = r.numbers<std::vector<double>>();
    platform.pos.speed = r.numbers<std::vector<double>>();
    return platform;
}

// 13 bytes: the eight magic bytes, the four-byte version and the kind byte.
Writer header(std::uint8_t kind) {
    Writer w;
    w.out.append(MAGIC, sizeof MAGIC);
    w.raw(FORMAT_VERSION);
    w.u8(kind);
    return w;
}

std::optional<fs::path> write_dump_file(const fs::path& path, const Reference& ref,
                                        const std::string& content) {
    // A directory gets a file name built from the reference by product_file_path with the dump
    // extension; any other path is written to as given.
    const fs::path file =
        fs::is_directory(path) ? product_file_path(path, ref, false, DUMP_EXTENSION) : path;
    selkora::write_file_atomically(file, content, "dump");
    // The file actually written, which differs from `path` when a directory was given.
    return file;
}

// The file's content after a valid header of `kind`, read by `body`; ValueError "Not a Corvex
// data dump: {path}" for anything else.
template <typename Body> auto read_dump_file(const fs::path& path, std::uint8_t kind, Body body) {
    // Failing to open is an IoError thrown outside the try below, so it keeps its own message
    // rather than becoming "Not a Corvex data dump".
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw selkora::IoError("Unable to read " + path.string());
    std::stringstream content;
    // The whole file is loaded before parsing, so Reader can check every count against the true
    // remaining size.
    content << in.rdbuf();
    const std::string bytes = content.str();
    try {
        Reader r(bytes);
        for (const char c : MAGIC)
            if (r.raw<char>() != c)
                throw selkora::ValueError("magic");
        // The kind byte is read only when the version matches, since || stops at the first true
        // operand.
        if (r.raw<std::uint32_t>() != FORMAT_VERSION || r.u8() != kind)
            throw selkora::ValueError("kind");
        auto result = body(r);
        if (!r.done())
            throw selkora::ValueError("trailing bytes");
        return result;
    } catch (const selkora::ValueError&) {
        throw selkora::ValueError("Not a Corvex data dump: " + path.string());
    }
}

} // namespace

std::optional<fs::path> CorvexData::write_dump(const fs::path& path) const {
    // An empty object writes nothing and returns no path, only a debug message.
    if (empty()) {
        selkora::diag::get("Corvex")->debug("Nothing to dump.");
        return std::nullopt;
    }
    // Record, then one frame table per name in HEAD_KEYS in that array's order, then the platform
    // data; read_dump walks the same sequence, so reordering HEAD_KEYS would send dumps written
    // with the earlier order into the wrong tables.
    Writer w = header(KIND_DATA);
    put_record(w, *this);
    for (const char* head : HEAD_KEYS)
        put(w, (*this)[head]);
    put(w, platform);
    return write_dump_file(path, ref, w.out);
}

CorvexData CorvexData::read_dump(const fs::path& path) {
    return read_dump_file(path, KIND_DATA, [](Reader& r) {
        // Starts from an empty Reference; get_record then fills the reference fields the dump
        // stores.
        CorvexData data(Reference{});
        get_record(r, data);
        for (const char* head : HEAD_KEYS)
            data[head] = get_table(r);
        data.platform = get_platform(r);
        return data;
    });
}

std::optional<fs::path> CorvexProd::write_dump(const fs::path& path) const {
    if (empty()) {
        selkora::diag::get("Corvex")->debug("Nothing to dump.");
        return std::nullopt;
    }
    // Record, then anc, prod, alt and step; read_dump reads them back in the same order.
    Writer w = header(KIND_PROD);
    put_record(w, *this);
    put(w, anc);
    put(w, prod);
    put(w, alt);
    put(w, step);
    return write_dump_file(path, ref, w.out);
}

CorvexProd CorvexProd::read_dump(const fs::path& path) {
    return read_dump_file(path, KIND_PROD, [](Reader& r) {
        CorvexProd data(Reference{});
        get_record(r, data);
        // Each map is read with its own variant type, so its tags are matched against that type's
        // alternatives.
        data.anc = get_map<AncValue>(r);
        data.prod = get_wavelength_table(r);
        data.alt = get_map<AltValue>(r);
        data.step = get_map<StepValue>(r);
        return data;
    });
}

} // namespace corvex
