// The prologue and epilogue that both render actions share: find the
// instance, the render time and window, fetch and check the source and output
// images, run the effect's own work, give the images back (output first, also
// when the work throws), and turn the outcome into a status.
#pragma once

#include <type_traits>

#include "frame/effect_instance.hpp"
#include "frame/host_image.hpp"
#include "frame/ofx_abi.hpp"

namespace lumeq {

struct RenderInputs {
    EffectInstance* instance = nullptr;
    double time = 0.0;
    OfxRectI window{0, 0, 0, 0};
};

// The instance of `effect` and, from inArgs, the render time and window.
// False when there is no instance (or no suites) or the host gives no render
// window: no render is possible.
bool readRenderInputs(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs, RenderInputs& inputs);

// `work(instance, time, window, source, output)` runs only when both images
// were accepted, and returns true when it wrote the output. kOfxStatOK when it
// did; kOfxStatFailed when it did not, when an image was refused or when there
// is no instance. Exceptions pass through to the action's handler.
// (clang-format 14 takes the requires clause apart.)
// clang-format off
template <class Work>
    requires std::is_invocable_r_v<bool, Work&, const EffectInstance&, double, const OfxRectI&, const HostImage&,
                                   const HostImage&>
OfxStatus renderFrame(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs, Work&& work) {
    RenderInputs inputs;
    if (!readRenderInputs(effect, inArgs, inputs)) return kOfxStatFailed;
    // Destroyed in reverse order: the output goes back first, then the source.
    const HostImage source(inputs.instance->sourceClip, inputs.time);
    const HostImage output(inputs.instance->outputClip, inputs.time);
    if (!source.accepted() || !output.accepted()) return kOfxStatFailed;
    const bool done = work(static_cast<const EffectInstance&>(*inputs.instance), inputs.time, inputs.window, source,
                           output);
    return done ? kOfxStatOK : kOfxStatFailed;
}
// clang-format on

}  // namespace lumeq
