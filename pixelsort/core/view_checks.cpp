#include "pixelsort/core/view_checks.hpp"

#include "frame/image_layout.hpp"
#include "pixelsort/core/pixel_address.hpp"

namespace lumeq::pixelsort {

bool viewsAreUsable(const SortImage& source, const SortImage& output) {
    if (!imageShapeAcceptable(layoutOf(source)) || !imageShapeAcceptable(layoutOf(output))) return false;
    // The source is only read, so rows that overlap do no harm there; nor can
    // a single output row meet another.
    return output.height() < 2 || rowsApart(layoutOf(output), static_cast<int32_t>(kPixelBytes));
}

}  // namespace lumeq::pixelsort
