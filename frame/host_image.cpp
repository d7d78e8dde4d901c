#include "frame/host_image.hpp"

#include <cstring>

#include "frame/host_suites.hpp"
#include "frame/image_layout.hpp"

namespace lumeq {
namespace {

bool isExactly(const char* text, const char* expected) { return text && std::strcmp(text, expected) == 0; }

}  // namespace

HostImage::HostImage(OfxImageClipHandle clip, double time) {
    const HostSuites suites = hostSuites();
    if (!suites.complete()) return;
    OfxPropertySetHandle image = nullptr;
    // A failed fetch leaves nothing to give back, whatever the host wrote.
    if (suites.imageEffect->clipGetImage(clip, time, nullptr, &image) != kOfxStatOK) return;
    imageHandle_ = image;
    releaser_ = suites.imageEffect;
    if (!image) return;

    char* depth = nullptr;
    char* components = nullptr;
    suites.property->propGetString(image, kOfxImageEffectPropPixelDepth, 0, &depth);
    suites.property->propGetString(image, kOfxImageEffectPropComponents, 0, &components);
    if (!isExactly(depth, kOfxBitDepthFloat) || !isExactly(components, kOfxImageComponentRGBA)) return;

    void* data = nullptr;
    int bounds[4] = {0, 0, 0, 0};
    int rowBytes = 0;
    // Where the pixels are and how they are laid out: an image that cannot
    // tell all three is refused, or it would pass as an empty image at the
    // origin and a render would "succeed" without writing the frame.
    const OfxPropertySuiteV1& props = *suites.property;
    if (props.propGetPointer(image, kOfxImagePropData, 0, &data) != kOfxStatOK ||
        props.propGetIntN(image, kOfxImagePropBounds, 4, bounds) != kOfxStatOK ||
        props.propGetInt(image, kOfxImagePropRowBytes, 0, &rowBytes) != kOfxStatOK)
        return;

    // Sizes are differences of int32 edges, taken in 64 bits: with extreme
    // edges the int32 subtraction itself would overflow. Rows closer together
    // than one row of pixels would overlap: reading or writing such an image
    // would run past what the host meant to give. Null data is refused even
    // for an empty image: accepted() means pixels the host handed over.
    const ImageLayout layout{std::int64_t{bounds[2]} - bounds[0], std::int64_t{bounds[3]} - bounds[1], rowBytes, data};
    if (!data || !imageLayoutAcceptable(layout, kPixelBytes)) return;

    view_ = {static_cast<std::byte*>(data), OfxRectI{bounds[0], bounds[1], bounds[2], bounds[3]}, rowBytes};
}

HostImage::~HostImage() {
    if (imageHandle_) releaser_->clipReleaseImage(imageHandle_);
}

bool isPremultiplied(OfxImageClipHandle clip) {
    const HostSuites suites = hostSuites();
    if (!suites.complete()) return true;
    OfxPropertySetHandle props = nullptr;
    suites.imageEffect->clipGetPropertySet(clip, &props);
    char* premultiplication = nullptr;
    suites.property->propGetString(props, kOfxImageEffectPropPreMultiplication, 0, &premultiplication);
    return !isExactly(premultiplication, kOfxImageUnPreMultiplied);
}

bool abortRequested(void* effect) {
    const HostSuites suites = hostSuites();
    if (!suites.imageEffect) return false;
    return suites.imageEffect->abort(static_cast<OfxImageEffectHandle>(effect)) != 0;
}

}  // namespace lumeq
