#include "pixelsort/pixelsort_render.hpp"

#include "frame/control_reading.hpp"
#include "frame/host_image.hpp"
#include "frame/render_frame.hpp"
#include "pixelsort/core/image_view.hpp"
#include "pixelsort/core/render_window.hpp"
#include "pixelsort/core/sort_settings.hpp"
#include "pixelsort/core/view_checks.hpp"
#include "pixelsort/pixelsort_controls.hpp"

namespace lumeq::pixelsort {

namespace {

// The host image's geometry; its sizes were checked to fit 32 bits when it was accepted.
ImageView viewOf(const HostImage& image) {
    ImageView view;
    view.data = reinterpret_cast<float*>(image.data());
    view.x1 = image.bounds().x1;
    view.y1 = image.bounds().y1;
    view.width = image.width();
    view.height = image.height();
    view.rowBytes = image.rowBytes();
    return view;
}

bool sortFrame(OfxImageEffectHandle effect, const EffectInstance& instance, double time, const OfxRectI& window,
               const HostImage& sourceImage, const HostImage& outputImage) {
    // As the host gives them: the scheduler clamps and orders the values on its own copy.
    SortSettings settings = readSettings(instance, kControlTable, time);
    ImageView source = viewOf(sourceImage);
    ImageView output = viewOf(outputImage);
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
