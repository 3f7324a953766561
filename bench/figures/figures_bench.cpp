// Figures of a synthetic profile of 1,000 rows x 2,048 wavelengths from two heads, each kind to
// PNG and to the interactive page: every sample of a head coloured by depth, both heads' rows
// as a 3-D surface, and profiles at six wavelengths with the mean spectra. Files go to /dev/shm.
#include "corvex/figure/colors.h"
#include "figures/gui_application.h"
#include "figures/write_figure.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

using namespace corvex::figure;

// Each head holds ROWS x WAVELENGTHS = 2,048,000 samples.
constexpr int ROWS = 1000, WAVELENGTHS = 2048;

// Each lu[head] is row-major, with the sample of row i at wavelength j stored at i * WAVELENGTHS +
// j.
struct Profile {
    std::vector<double> wavelength, depth, lu[2]; // lu: rows x wavelengths
};

const Profile& profile() {
    // The static lambda builds the profile on the first call only; every later call returns the
    // same object.
    static const Profile p = [] {
        Profile p;
        for (int j = 0; j < WAVELENGTHS; ++j)
            p.wavelength.push_back(300 + j * 0.3);
        for (int i = 0; i < ROWS; ++i)
            p.depth.push_back(i * 0.05);
        for (int head = 0; head < 2; ++head)
            for (int i = 0; i < ROWS; ++i)
                for (int j = 0; j < WAVELENGTHS; ++j)
                    p.lu[head].push_back((1 + 0.05 * head) * std::exp(-p.depth[i] / 8) *
                                         (1 + std::sin(p.wavelength[j] / 40)));
        return p;
    }();
    return p;
}

Figure spectrum_figure() {
    const Profile& p = profile();
    Figure fig;
    Scatter s;
    s.mode = Mode::markers;
    s.marker.size = 3;
    std::vector<double> depth;
    // Points go in the same row-major order as lu[0], so assigning s.y = p.lu[0] pairs every y
    // with its own wavelength and depth, for 2,048,000 markers.
    for (int i = 0; i < ROWS; ++i)
        for (int j = 0; j < WAVELENGTHS; ++j) {
            s.x.push_back(p.wavelength[j]);
            depth.push_back(p.depth[i]);
        }
    s.y = p.lu[0];
    // The depth of each point, in the same order as x and y, sets that marker's colour on the
    // reversed viridis scale.
    s.marker.scaled = ScaledColors{std::move(depth), viridis_reversed(), {}, {}, true, "Depth (m)"};
    fig.add(std::move(s));
    fig.grid.cell(1, 1).x.title = "Wavelength (nm)";
    fig.grid.cell(1, 1).y.title = "L<sub>u</sub> (µW/cm²/nm/sr)";
    return fig;
}

Figure surface_figure() {
    const Profile& p = profile();
    Grid grid(1, 1);
    // A scene cell is what carries the eye position and the three axes set below.
    grid.cell(1, 1).kind = CellKind::scene;
    grid.cell(1, 1).scene.eye = {-1.5, 1.5, 0.2};
    grid.cell(1, 1).scene.x.reversed = true;
    grid.cell(1, 1).scene.z.title = "Lu (uW/cm<sup>2</sup>/nm/sr)";
    Figure fig(grid);
    for (int head = 0; head < 2; ++head) {
        Surface s;
        s.x = p.wavelength;
        s.y = p.depth;
        s.z = p.lu[head];
        // There is one colour value per z sample: the wavelength clamped to 380..750, so 300 gives
        // 380 and 914.1 gives 750, repeated for every row.
        for (int i = 0; i < ROWS; ++i)
            for (double wl : p.wavelength)
                s.surface_color.push_back(std::clamp(wl, 380.0, 750.0));
        s.opacity = 0.8;
        s.show_scale = false;
        fig.add(std::move(s));
    }
    return fig;
}

Figure profile_figure() {
    const Profile& p = profile();
    Grid grid(2, 2);
    grid.shared_y = true;
    Figure fig(grid);
    for (int head = 0; head < 2; ++head) {
        for (double wl : {380.0, 443.0, 490.0, 555.0, 620.0, 700.0}) {
            // The column comes from truncating the wavelength to the grid point at or below it:
            // (443 - 300) / 0.3 = 476.67 becomes 476, which is 442.8 nm.
            const int j = static_cast<int>((wl - 300) / 0.3);
            Scatter s;
            // std::to_string of a double prints six decimals, as in "Lu(443.000000)".
            s.name = "Lu(" + std::to_string(wl) + ")";
            s.mode = Mode::markers;
            // Head 1 draws filled circles and head 0 open ones, so the two heads can be told apart
            // in the shared cell.
            s.marker.symbol = head ? Symbol::circle : Symbol::circle_open;
            s.marker.color = rgb_text(wavelength_to_rgb(wl));
            s.cell = {1, 2};
            for (int i = 0; i < ROWS; ++i) {
                s.x.push_back(p.lu[head][static_cast<std::size_t>(i) * WAVELENGTHS + j]);
                s.y.push_back(p.depth[i]);
            }
            fig.add(std::move(s));
        }
        Scatter mean;
        mean.name = head ? "Starboard" : "Port";
        // The mean spectra of both heads share cell (2, 1); the profiles are in cell (1, 2).
        mean.cell = {2, 1};
        mean.x = p.wavelength;
        for (int j = 0; j < WAVELENGTHS; ++j) {
            double sum = 0;
            for (int i = 0; i < ROWS; ++i)
                sum += p.lu[head][static_cast<std::size_t>(i) * WAVELENGTHS + j];
            // Each point is the mean over all 1,000 rows at one wavelength.
            mean.y.push_back(sum / ROWS);
        }
        fig.add(std::move(mean));
    }
    // Reversing the y axis of the profile cell puts depth increasing downward.
    fig.grid.cell(1, 2).y.reversed = true;
    return fig;
}

// Every timed iteration writes the whole figure to the same path, with 600 and 800 as the size
// arguments; the png and html captures differ only in the file name passed in.
void write(benchmark::State& state, const Figure& fig, const char* name) {
    const auto file = std::filesystem::path("/dev/shm") / name;
    for (auto _ : state)
        write_figure(file, fig, 600, 800);
    // The counter holds the size of the file from the last iteration, and the file is removed
    // afterwards.
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
    std::filesystem::remove(file);
}

// Each figure is built once, outside the timing.
void spectrum(benchmark::State& state, const char* file) {
    // The static figure is built on the first run of this function and then shared by its png and
    // html captures.
    static const Figure fig = spectrum_figure();
    write(state, fig, file);
}
void surface(benchmark::State& state, const char* file) {
    static const Figure fig = surface_figure();
    write(state, fig, file);
}
void profiles(benchmark::State& state, const char* file) {
    static const Figure fig = profile_figure();
    write(state, fig, file);
}

// The iteration count is fixed at two instead of being chosen by the library.
BENCHMARK_CAPTURE(spectrum, png, "bench-spectrum.png")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(spectrum, html, "bench-spectrum.html")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(surface, png, "bench-surface.png")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(surface, html, "bench-surface.html")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(profiles, png, "bench-profile.png")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(profiles, html, "bench-profile.html")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

} // namespace

// ensure_gui_application runs before the library parses the arguments or runs any benchmark.
int main(int argc, char** argv) {
    ensure_gui_application();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
