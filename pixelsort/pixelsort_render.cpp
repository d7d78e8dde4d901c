#include "pixelsort/pixelsort_render.hpp"

#include "frame/control_reading.hpp"
#include "frame/host_image.hpp"
#include "frame/render_frame.hpp"
#include "pixelsort/core/sort_image.hpp"
#include "pixelsort/core/render_window.hpp"
#include "pixelsort/core/sort_settings.hpp"
#include "pixelsort/core/view_checks.hpp"
#include "pixelsort/pixelsort_controls.hpp"

namespace lumeq::pixelsort {

namespace {

// The host image's geometry; its sizes were checked to fit 32 bits when it was accepted.
SortImage viewOf(const HostImage& image) { return {image.view()}; }

bool sortFrame(OfxImageEffectHandle effect, const EffectInstance& instance, double time, const OfxRectI& window,
               const HostImage& sourceImage, const HostImage& outputImage) {
    // As the host gives them: the scheduler clamps and orders the values on its own copy.
    SortSettings settings = readSettings(instance, kControlTable, time);
    SortImage source = viewOf(sourceImage);
    SortImage output = viewOf(outputImage);
    // Images the sorter would refuse end the render before the host is asked anything more.
    if (!viewsAreUsable(source, output)) return false;
    source.premultiplied = isPremultiplied(instance.sourceClip);
    output.premultiplied = isPremultiplied(instance.outputClip);
    return sortRenderWindow(source, output, settings, window, &abortRequested, effect);
}

}  // namespace

OfxStatus renderPixelSort(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs) {
    return renderFrame(
        effect, inArgs,
        [effect](const EffectInstance& instance, double time, const OfxRectI& window, const HostImage& source,
                 const HostImage& output) { return sortFrame(effect, instance, time, window, source, output); });
}

}  // namespace lumeq::pixelsort
