#include "pixelsort/core/render_window.hpp"

#include <cstdint>
#include <vector>

#include "frame/image_layout.hpp"
#include "pixelsort/core/line_geometry.hpp"
#include "pixelsort/core/scheduler_seams.hpp"
#include "pixelsort/core/line_sort.hpp"
#include "pixelsort/core/view_checks.hpp"

namespace lumeq::pixelsort {

namespace {

// What a copy of the source over the window, made before sorting, would have
// left in the lines that were never written.
void copyUnwrittenLines(const SortImage& source, const SortImage& output, const SortSettings& settings,
                        const OfxRectI& renderWindow, const std::vector<uint8_t>& lineDone) noexcept {
    for (size_t line = 0; line < lineDone.size(); ++line) {
        if (lineDone[line] != 0) continue;
        copyPlacedLine(placeLine(source, output, settings, renderWindow, static_cast<int32_t>(line)));
    }
}

}  // namespace

namespace detail {

bool sortRenderWindowWithSeams(const SortImage& source, const SortImage& output, SortSettings& settings,
                               const OfxRectI& renderWindow, AbortQuery abortQuery, void* abortContext,
                               const SchedulerSeams& seams) {
    // Nothing is written into images the sorter would refuse.
    if (!viewsAreUsable(source, output)) return false;
    // Every line writes all of its positions inside the window, so the source
    // is not copied there first (on the render thread alone, that copy cost as
    // much as the sort on eight): only what no line reaches is cleared, and a
    // render that stops early copies the lines it never wrote afterwards.
    std::vector<uint8_t> lineDone(static_cast<size_t>(lineCount(settings, source)), 0);
    clearOutsideSource(source.bounds, output, renderWindow);
    bool complete = false;
    try {
        complete = sortImageLinesWithSeams(source, output, settings, renderWindow, abortQuery, abortContext, seams,
                                           lineDone.data());
    } catch (...) {
        copyUnwrittenLines(source, output, settings, renderWindow, lineDone);
        throw;
    }
    if (!complete) copyUnwrittenLines(source, output, settings, renderWindow, lineDone);
    return complete;
}

}  // namespace detail

bool sortRenderWindow(const SortImage& source, const SortImage& output, SortSettings& settings,
                      const OfxRectI& renderWindow, AbortQuery abortQuery, void* abortContext) {
    return detail::sortRenderWindowWithSeams(source, output, settings, renderWindow, abortQuery, abortContext,
                                             detail::SchedulerSeams{});
}

}  // namespace lumeq::pixelsort
