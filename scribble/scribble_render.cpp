#include "scribble/scribble_render.hpp"

#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "frame/control_reading.hpp"
#include "frame/effect_definition.hpp"
#include "frame/host_image.hpp"
#include "frame/host_suites.hpp"
#include "frame/render_frame.hpp"
#include "scribble/engine/shared_engine.hpp"
#include "scribble/kernels/scribble_kernel_source.hpp"
#include "scribble/render_values.hpp"
#include "scribble/scribble_controls.hpp"

#include <string>

namespace lumeq::scribble {

namespace {

// Every control the render uses, and the source's premultiplication. "Preset"
// is not the render's business.
ControlReadings readControls(const EffectInstance& instance, double time) {
    ControlReadings c = readSettings(instance, kControlTable, time);
    c.sourcePremultiplied = isPremultiplied(instance.sourceClip);
    return c;
}

// The strokes' motion is worked out in single precision (motionPhase): at a
// time beyond it every value would be NaN, so the frame fails with the reason.
void requireSinglePrecisionTime(double time) {
    if (std::fabs(time) <= std::numeric_limits<float>::max()) return;
    char reason[160];
    std::snprintf(reason, sizeof reason, "time %g is beyond the single-precision range the strokes move in (%g to %g)",
                  time, -double(std::numeric_limits<float>::max()), double(std::numeric_limits<float>::max()));
    throw std::range_error(reason);
}

// Hosts keep log messages in their logs: once per instance, which device
// draws, and why where a GPU was wanted and not used.
void tellWhichDevice(OfxImageEffectHandle effect, const EffectInstance& instance, const engine::ComputeEngine& engine) {
    if (instance.logPosted.exchange(true)) return;
    postLogMessage(effect, lumeqEffect().pluginIdentifier, engine.deviceReport().c_str());
}

// The proportion of the full frame's pixels that this render's images hold, per axis.
void readRenderScale(OfxPropertySetHandle inArgs, ControlReadings& c) {
    double scale[2] = {0.0, 0.0};
    hostSuites().property->propGetDoubleN(inArgs, kOfxImageEffectPropRenderScale, 2, scale);
    c.renderScaleX = scale[0];
    c.renderScaleY = scale[1];
}

bool drawFrame(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs, const EffectInstance& instance, double time,
               const OfxRectI& window, const HostImage& source, const HostImage& output) {
    requireSinglePrecisionTime(time);
    ControlReadings controls = readControls(instance, time);
    readRenderScale(inArgs, controls);
    const RenderValues r = renderValues(controls, time);
    // Reached only with two accepted images: a host that never sends one never
    // makes the device. A failed construction throws and the next render tries again.
    engine::ComputeEngine& engine = engine::sharedComputeEngine(kScribbleKernelSource);
    // Once per process: the GPU that could not draw, and why.
    if (const std::string why = engine.takeFallbackReason(); !why.empty())
        postWarningMessage(effect, lumeqEffect().pluginIdentifier, why.c_str());
    tellWhichDevice(effect, instance, engine);
    return engine.executeFrame({source.view(), output.view(), window}, settingsWithControls(r.values, r.renderScale),
                               {&abortRequested, effect}, r.qualityDivisor);
}

}  // namespace

OfxStatus renderScribble(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs) {
    return renderFrame(effect, inArgs,
                       [effect, inArgs](const EffectInstance& instance, double time, const OfxRectI& window,
                                        const HostImage& source, const HostImage& output) {
                           return drawFrame(effect, inArgs, instance, time, window, source, output);
                       });
}

}  // namespace lumeq::scribble
