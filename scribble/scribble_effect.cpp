// The QYXScribble deliverable's one effect, as the frame sees it.
#include "frame/effect_definition.hpp"
#include "frame/ofx_abi.hpp"
#include "frame/params.hpp"
#include "scribble/scribble_controls.hpp"
#include "scribble/scribble_render.hpp"

namespace lumeq {
namespace {

constexpr const char* kPresetKeepers[] = {kOfxImageEffectSimpleSourceClipName, scribble::kParamResolution};
constexpr const char* kIdentityControls[] = {scribble::kParamAmount};
constexpr const char* kFrameVaryingControls[] = {scribble::kParamMotion};

// "Motion" moves every stroke's wobble with the render time: any value but 0
// (NaN included), or keyframes that may bring one, make each frame differ even
// on a still source. Without it a caching host shows the first frame for all.
bool motionVaries(const EffectInstance& instance) {
    return !(readParamDoubleNow(instance, scribble::kParamMotion) == 0.0) ||
           paramKeyCount(instance, scribble::kParamMotion) > 0;
}

}  // namespace

const EffectDefinition& lumeqEffect() {
    static const EffectDefinition definition{
        .label = "QYX - Scribble",
        .pluginIdentifier = "com.qyx.lumeq.scribble",
        .description =
            "Transforma cada quadro num desenho a caneta: milhares de traços seguem as formas e os "
            "tons da imagem, em linhas escuras no papel, linhas claras no fundo ou sobre o próprio vídeo.",
        .controls = scribble::kControls,
        .presets = scribble::kPresets,
        .presetKeepers = kPresetKeepers,
        .identityControls = kIdentityControls,
        .renderAction = &scribble::renderScribble,
        .isFrameVarying = &motionVaries,
        .frameVaryingControls = kFrameVaryingControls,
    };
    return definition;
}

}  // namespace lumeq
