// The QYXPixelSort deliverable's one effect, as the frame sees it.
#include "frame/effect_definition.hpp"
#include "frame/ofx_abi.hpp"
#include "pixelsort/pixelsort_controls.hpp"
#include "pixelsort/pixelsort_render.hpp"

namespace lumeq {
namespace {

constexpr const char* kPresetKeepers[] = {kOfxImageEffectSimpleSourceClipName};
// "Amount" 0 leaves the source whatever the rest says; otherwise "Progress" 0 sorts nothing.
constexpr const char* kIdentityControls[] = {pixelsort::kParamAmount, pixelsort::kParamProgress};

}  // namespace

const EffectDefinition& lumeqEffect() {
    static const EffectDefinition definition{
        .label = "QYX - Pixel Sort",
        .pluginIdentifier = "com.qyx.lumeq.pixelsort",
        .description =
            "Ordena os pixels de cada linha ou coluna: os trechos cuja luminosidade fica entre os dois "
            "limiares são arrastados em ordem de luminosidade, saturação ou matiz.",
        .controls = pixelsort::kControls,
        .presets = pixelsort::kPresets,
        .presetKeepers = kPresetKeepers,
        .identityControls = kIdentityControls,
        .renderAction = &pixelsort::renderPixelSort,
    };
    return definition;
}

}  // namespace lumeq
