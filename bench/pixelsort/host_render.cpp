/*
 * Loads the effect bundle once, keeps one live instance, and times nothing itself: callers get a
 * bool per frame. setSource must come before either render call, because wholeFrame reads the
 * bounds of the buffer it allocates. Both render paths use the same source and output buffers,
 * while createAndDestroy needs no frame at all.
 */
#include "bench/pixelsort/host_render.hpp"

#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "pixelsort/core/pixel_address.hpp"
#include "pixelsort/pixelsort_controls.hpp"
#include "tests/support/control_settings.hpp"

namespace lumeq::pixelsort::bench {

namespace {

// The clips as HostRender declares them, on every instance it makes.
void unpremultiplied(host::Instance& instance) {
    instance.clip("Source").setPremultiplication(kOfxImageUnPreMultiplied);
    instance.clip("Output").setPremultiplication(kOfxImageUnPreMultiplied);
}

// "Personalizado", so that no preset stands in for a control left at its default.
std::vector<host::ControlSetting> settingsOf(const SortSettings& c) {
    std::vector<host::ControlSetting> settings{{kPresetControlName, 0}};
    for (host::ControlSetting& setting : lumeq::test::controlSettings(kControlTable, c))
        settings.push_back(std::move(setting));
    return settings;
}

}  // namespace

HostRender::HostRender() {
    plugin_ = host_.loadPlugin(std::filesystem::path(LUMEQ_BUNDLE_DIR) / "QYXPixelSort.ofx.bundle");
    if (plugin_->loadAndDescribe() != kOfxStatOK) throw host::HostError("QYXPixelSort does not describe itself");
    instance_ = plugin_->createInstance();
    // A throw here skips the destructor body, but the members already built are still destroyed in
    // reverse order, instance_ before plugin_.
    if (instance_->creationStatus() != kOfxStatOK) throw host::HostError("QYXPixelSort makes no instance");
    unpremultiplied(*instance_);
}

HostRender::~HostRender() {
    // The instance goes before the plugin that made it; host_, declared first, outlives both.
    instance_.reset();
    plugin_.reset();
}

void HostRender::setSource(const SortImage& source) {
    const OfxRectI bounds = source.bounds;
    source_ = std::make_shared<host::ImageBuffer>(bounds);
    output_ = std::make_shared<host::ImageBuffer>(bounds);
    const auto rowBytes = static_cast<size_t>(source.width()) * kPixelBytes;
    for (int32_t r = 0; r < source.height(); ++r) {
        // The buffer is addressed in absolute coordinates, the source from its own corner: with y1
        // = 10, row 0 lands at y = 10. Copying row by row leaves out any padding between the
        // source's rows.
        std::memcpy(source_->pixelAddress(source.bounds.x1, source.bounds.y1 + r), pixelAddress(source, 0, r),
                    rowBytes);
    }
}

bool HostRender::render(const SortSettings& c) {
    lumeq::test::setControls(*instance_, kControlTable, c);
    return instance_->render(wholeFrame()) == kOfxStatOK;
}

bool HostRender::renderInNewInstance(const SortSettings& controls) {
    // The clip setup is passed as a function because the instance does not exist yet.
    return plugin_->renderInNewInstance(settingsOf(controls), wholeFrame(), unpremultiplied) == kOfxStatOK;
}

bool HostRender::createAndDestroy(const SortSettings& controls) {
    const auto settings = settingsOf(controls);
    host::Instance instance(*plugin_, plugin_->contextDescriptor(), kOfxImageEffectContextFilter, settings);
    unpremultiplied(instance);
    // The status is read before the local instance is destroyed, so the result says nothing about
    // the destruction.
    return instance.creationStatus() == kOfxStatOK;
}

host::RenderArgs HostRender::wholeFrame() const {
    host::RenderArgs args;
    args.window = source_->bounds();
    args.images["Source"] = source_;
    args.images["Output"] = output_;
    return args;
}

}  // namespace lumeq::pixelsort::bench
