#include "bench/pixelsort/host_render.hpp"

#include <cstring>
#include <filesystem>

#include "pixelsort/core/pixel_address.hpp"

namespace lumeq::pixelsort::bench {

HostRender::HostRender() {
    plugin_ = host_.loadPlugin(std::filesystem::path(LUMEQ_BUNDLE_DIR) / "QYXPixelSort.ofx.bundle");
    if (plugin_->loadAndDescribe() != kOfxStatOK) throw host::HostError("QYXPixelSort does not describe itself");
    instance_ = plugin_->createInstance();
    if (instance_->creationStatus() != kOfxStatOK) throw host::HostError("QYXPixelSort makes no instance");
    instance_->clip("Source").setPremultiplication(kOfxImageUnPreMultiplied);
    instance_->clip("Output").setPremultiplication(kOfxImageUnPreMultiplied);
}

HostRender::~HostRender() {
    instance_.reset();
    plugin_.reset();
}

void HostRender::setSource(const ImageView& source) {
    const OfxRectI bounds{source.x1, source.y1, source.x1 + source.width, source.y1 + source.height};
    source_ = std::make_shared<host::ImageBuffer>(bounds);
    output_ = std::make_shared<host::ImageBuffer>(bounds);
    const auto rowBytes = static_cast<size_t>(source.width) * kPixelBytes;
    for (int32_t r = 0; r < source.height; ++r) {
        std::memcpy(source_->pixelAddress(source.x1, source.y1 + r), pixelAddress(source, 0, r), rowBytes);
    }
}

bool HostRender::render(const SortSettings& c) {
    instance_->setValue("Orientation", c.orientation);
    instance_->setValue("Direction", c.direction);
    instance_->setValue("Key", c.key);
    instance_->setValue("Minimum", c.minimum);
    instance_->setValue("Maximum", c.maximum);
    instance_->setValue("Progress", c.progress);
    instance_->setValue("Amount", c.amount);
    instance_->setValue("Mono", c.mono ? 1 : 0);
    instance_->setValue("Invert", c.invert ? 1 : 0);
    host::RenderArgs args;
    args.window = source_->bounds();
    args.images["Source"] = source_;
    args.images["Output"] = output_;
    return instance_->render(args) == kOfxStatOK;
}

}  // namespace lumeq::pixelsort::bench
