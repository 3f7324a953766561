/*
 * Keeps one process-wide default figure style and renderer name behind a mutex. The setter
 * replaces the style under the lock, and the getters return copies taken under the same lock.
 */
#include "corvex/figure/style.h"

#include <mutex>

namespace corvex::figure {
namespace {

struct Template {
    std::mutex mutex;
    FigureStyle style;
    std::optional<std::string> renderer;
};

Template& current() {
    static Template t;
    return t;
}

} // namespace

void set_figure_template(std::optional<std::string> renderer, std::string font, bool border) {
    auto& t = current();
    std::lock_guard lock(t.mutex);
    t.style = FigureStyle{std::move(font), border};
    // A null renderer leaves the renderer named earlier in place, so only the style is reset.
    if (renderer)
        t.renderer = std::move(renderer);
}

FigureStyle figure_template() {
    auto& t = current();
    std::lock_guard lock(t.mutex);
    return t.style;
}

std::optional<std::string> default_renderer() {
    auto& t = current();
    std::lock_guard lock(t.mutex);
    return t.renderer;
}

} // namespace corvex::figure
