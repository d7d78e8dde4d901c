#include "frame/image_layout.hpp"

#include <limits>

namespace lumeq {

namespace {
constexpr std::int64_t kMaxSide = std::numeric_limits<std::int32_t>::max();
}  // namespace

bool imageShapeAcceptable(const ImageLayout& image) {
    if (image.width < 0 || image.width > kMaxSide || image.height < 0 || image.height > kMaxSide) return false;
    return image.data != nullptr || image.width == 0 || image.height == 0;
}

bool rowsApart(const ImageLayout& image, std::int32_t pixelBytes) {
    if (image.width < 0 || image.width > kMaxSide) return false;  // a row whose size means nothing
    const std::int64_t stride = image.rowBytes < 0 ? -std::int64_t{image.rowBytes} : std::int64_t{image.rowBytes};
    return stride >= image.width * pixelBytes;
}

bool imageLayoutAcceptable(const ImageLayout& image, std::int32_t pixelBytes) {
    return imageShapeAcceptable(image) && rowsApart(image, pixelBytes);
}

}  // namespace lumeq
