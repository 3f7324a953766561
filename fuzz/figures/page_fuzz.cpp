// The page writer with any names, texts and values: its JSON always parses back strictly, equal
// to the model (not-a-number and infinities as null, invalid UTF-8 replaced), and never closes
// the script element that holds it.
#include "common/utf8.h"
#include "corvex/figure/page.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

using namespace corvex::figure;
using Json = nlohmann::json;

// Selectors 0 to 3 force NaN, both infinities and the smallest subnormal, the values JSON cannot
// carry as-is or that stress number printing; selectors 4 and 5 both take a double from the input.
double any_value(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0:
        return std::numeric_limits<double>::quiet_NaN();
    case 1:
        return std::numeric_limits<double>::infinity();
    case 2:
        return -std::numeric_limits<double>::infinity();
    case 3:
        return std::numeric_limits<double>::denorm_min();
    default:
        return in.ConsumeFloatingPoint<double>();
    }
}

std::vector<double> any_values(FuzzedDataProvider& in) {
    // The length runs from 0 to 8, so empty series are produced too.
    std::vector<double> v(in.ConsumeIntegralInRange<std::size_t>(0, 8));
    for (double& d : v)
        d = any_value(in);
    return v;
}

void check(bool ok) {
    if (!ok)
        std::abort();
}

// Nothing may be dropped: the array must be as long as the values. Finite values must come back as
// numbers exactly equal to the originals, and NaN or an infinity only as null.
void check_numbers(const Json& j, const std::vector<double>& values) {
    check(j.is_array() && j.size() == values.size());
    for (std::size_t k = 0; k < values.size(); ++k)
        check(std::isfinite(values[k]) ? j[k].is_number() && j[k].get<double>() == values[k]
                                       : j[k].is_null());
}

// Expected texts go through the same UTF-8 repair, because the page replaces invalid sequences
// rather than failing.
std::string valid(const std::string& s) {
    return selkora::to_valid_utf8(s);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // One row and two columns: the first cell keeps the scatter axes and the second becomes the
    // table, which the table's cell {1, 2} later targets.
    Grid grid(1, 2);
    grid.cell(1, 2).kind = CellKind::table;
    grid.cell(1, 1).x.title = in.ConsumeRandomLengthString(32);
    Figure fig(grid);
    fig.title.text = in.ConsumeRandomLengthString(48);
    std::vector<Scatter> scatters(in.ConsumeIntegralInRange(0, 4));
    for (Scatter& s : scatters) {
        s.name = in.ConsumeRandomLengthString(48);
        s.legend_group = in.ConsumeRandomLengthString(16);
        s.legend_group_title = in.ConsumeRandomLengthString(16);
        s.x = any_values(in);
        s.y = any_values(in);
        if (in.ConsumeBool())
            s.marker.colors = {in.ConsumeRandomLengthString(16)};
        fig.add(s);
    }
    Table table;
    table.cell = {1, 2};
    table.columns = {{in.ConsumeRandomLengthString(64), in.ConsumeRandomLengthString(64)}};
    fig.add(table);
    Annotation note;
    note.text = in.ConsumeRandomLengthString(32);
    note.x = any_value(in);
    fig.annotations.push_back(note);

    const std::string page = figure_page(fig);
    // HTML ends a script element whatever the case of the letters, so both the count and the
    // comment search run on a lowercased copy.
    std::string lower = page;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::size_t closes = 0;
    for (auto at = lower.find("</script"); at != std::string::npos;
         at = lower.find("</script", at + 1))
        ++closes;
    // The page must show exactly three closing tags. A fourth would mean a fuzzed string ended a
    // script element early. An opening HTML comment is barred too.
    check(closes == 3 && lower.find("<!--") == std::string::npos);

    const std::string open = "<script type=\"application/json\" id=\"selkora-figure\">";
    // Once the count holds, the next "</script>" after this opening tag can only be the JSON
    // element's own close.
    const auto start = page.find(open) + open.size();
    // Passing no callback and false turns off exceptions, so malformed JSON comes back as a
    // discarded value, which the next line rejects.
    const Json j =
        Json::parse(page.substr(start, page.find("</script>", start) - start), nullptr, false);
    check(!j.is_discarded());
    if (!fig.title.text.empty())
        check(j["layout"]["title"]["text"] == valid(fig.title.text));
    for (std::size_t k = 0; k < scatters.size(); ++k) {
        // Traces keep the order they were added, so scatter k is trace k.
        const Json& t = j["data"][k];
        check(t["name"] == valid(scatters[k].name));
        check_numbers(t["x"], scatters[k].x);
        check_numbers(t["y"], scatters[k].y);
        if (!scatters[k].marker.colors.empty())
            check(t["marker"]["color"][0] == valid(scatters[k].marker.colors[0]));
    }
    // The table was added after every scatter, so it sits at index scatters.size(). Its first
    // column holds the two fuzzed cells.
    const Json& cells = j["data"][scatters.size()]["cells"]["values"][0];
    check(cells[0] == valid(table.columns[0][0]) && cells[1] == valid(table.columns[0][1]));
    // back() takes the annotation pushed last, the fuzzed note.
    const Json& annotation = j["layout"]["annotations"].back();
    check(annotation["text"] == valid(note.text));
    // The same rule as for series: a non-finite x must come back as null.
    check(std::isfinite(note.x) ? annotation["x"] == note.x : annotation["x"].is_null());
    return 0;
}
