#include "pixelsort/core/render_window.hpp"

#include "pixelsort/core/copy_window.hpp"
#include "pixelsort/core/scheduler_seams.hpp"
#include "pixelsort/core/view_checks.hpp"

namespace lumeq::pixelsort {

namespace detail {

bool sortRenderWindowWithSeams(const ImageView& source, const ImageView& output, SortSettings& settings,
                               const OfxRectI& renderWindow, AbortQuery abortQuery, void* abortContext,
                               const SchedulerSeams& seams) {
    // Nothing is written into images the sorter would refuse.
    if (!viewsAreUsable(source, output)) return false;
    copyWindow(source, output, renderWindow);
    return sortImageLinesWithSeams(source, output, settings, renderWindow, abortQuery, abortContext, seams);
}

}  // namespace detail

bool sortRenderWindow(const ImageView& source, const ImageView& output, SortSettings& settings,
                      const OfxRectI& renderWindow, AbortQuery abortQuery, void* abortContext) {
    return detail::sortRenderWindowWithSeams(source, output, settings, renderWindow, abortQuery, abortContext,
                                             detail::SchedulerSeams{});
}

}  // namespace lumeq::pixelsort
