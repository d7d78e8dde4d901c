#include "host/standard_properties.hpp"

#include <cfloat>
#include <climits>

#include "host/ofx_host_names.hpp"

namespace lumeq::host {

using namespace names;

void defineHostProperties(PropertySet& s) {
    s.defineString(kOfxPropType, kOfxTypeImageEffectHost);
    s.defineString(kOfxPropName, "org.lumeq.host");
    s.defineString(kOfxPropLabel, "Lumeq host");
    s.defineInts(kOfxPropAPIVersion, {1, 4});
    s.defineInts(kOfxPropVersion, {1, 0, 0});
    s.defineString(kOfxPropVersionLabel, "1.0");
    s.defineInt(kOfxImageEffectHostPropIsBackground, 1);
    s.defineInt(kOfxImageEffectPropSupportsOverlays, 0);
    s.defineInt(kOfxImageEffectPropSupportsMultiResolution, 1);
    s.defineInt(kOfxImageEffectPropSupportsTiles, 1);
    s.defineInt(kOfxImageEffectPropTemporalClipAccess, 0);
    s.defineStrings(kOfxImageEffectPropSupportedComponents,
                    {kOfxImageComponentRGBA, kOfxImageComponentRGB, kOfxImageComponentAlpha});
    s.defineStrings(kOfxImageEffectPropSupportedContexts, {kOfxImageEffectContextFilter});
    s.defineStrings(kOfxImageEffectPropSupportedPixelDepths, {kOfxBitDepthFloat, kOfxBitDepthShort, kOfxBitDepthByte});
    s.defineInt(kOfxImageEffectPropSupportsMultipleClipDepths, 0);
    s.defineInt(kOfxImageEffectPropSupportsMultipleClipPARs, 0);
    s.defineInt(kOfxImageEffectPropSetableFrameRate, 0);
    s.defineInt(kOfxImageEffectPropSetableFielding, 0);
    s.defineInt(kOfxParamHostPropSupportsCustomInteract, 0);
    s.defineInt(kOfxParamHostPropSupportsStringAnimation, 0);
    s.defineInt(kOfxParamHostPropSupportsChoiceAnimation, 0);
    s.defineInt(kOfxParamHostPropSupportsBooleanAnimation, 0);
    s.defineInt(kOfxParamHostPropSupportsCustomAnimation, 0);
    s.defineInt(kOfxParamHostPropSupportsParametricAnimation, 0);
    s.defineInt(kOfxParamHostPropMaxParameters, -1);
    s.defineInt(kOfxParamHostPropMaxPages, 0);
}

void defineEffectDescriptorProperties(PropertySet& s, std::string_view binaryPath) {
    s.defineString(kOfxPropType, kOfxTypeImageEffect);
    s.defineString(kOfxPropLabel, "");
    s.defineString(kOfxPropShortLabel, "");
    s.defineString(kOfxPropLongLabel, "");
    s.defineInts(kOfxPropVersion, {}, Dimension::Variable);
    s.defineString(kOfxPropVersionLabel, "");
    s.defineString(kOfxPropPluginDescription, "");
    s.defineString(kOfxPluginPropFilePath, binaryPath);
    s.defineStrings(kOfxImageEffectPropSupportedContexts, {});
    s.defineString(kOfxImageEffectPluginPropGrouping, "");
    s.defineInt(kOfxImageEffectPluginPropSingleInstance, 0);
    s.defineString(kOfxImageEffectPluginRenderThreadSafety, kOfxImageEffectRenderInstanceSafe);
    s.defineInt(kOfxImageEffectPluginPropHostFrameThreading, 1);
    s.definePointer(kOfxImageEffectPluginPropOverlayInteractV1, nullptr);
    s.defineInt(kOfxImageEffectPropSupportsMultiResolution, 1);
    s.defineInt(kOfxImageEffectPropSupportsTiles, 1);
    s.defineInt(kOfxImageEffectPropTemporalClipAccess, 0);
    s.defineStrings(kOfxImageEffectPropSupportedPixelDepths, {});
    s.defineInt(kOfxImageEffectPluginPropFieldRenderTwiceAlways, 1);
    s.defineInt(kOfxImageEffectPropSupportsMultipleClipDepths, 0);
    s.defineInt(kOfxImageEffectPropSupportsMultipleClipPARs, 0);
    s.defineStrings(kOfxImageEffectPropClipPreferencesSlaveParam, {});
    s.defineString(kOfxImageEffectPropOpenGLRenderSupported, "false");
}

void defineEffectInstanceProperties(PropertySet& s, std::string_view context) {
    s.defineString(kOfxPropType, kOfxTypeImageEffectInstance);
    s.defineString(kOfxImageEffectPropContext, context);
    s.definePointer(kOfxPropInstanceData, nullptr);
    s.defineDoubles(kOfxImageEffectPropProjectSize, {1920, 1080});
    s.defineDoubles(kOfxImageEffectPropProjectOffset, {0, 0});
    s.defineDoubles(kOfxImageEffectPropProjectExtent, {1920, 1080});
    s.defineDouble(kOfxImageEffectPropProjectPixelAspectRatio, 1.0);
    s.defineDouble(kOfxImageEffectInstancePropEffectDuration, 1.0);
    s.defineInt(kOfxImageEffectInstancePropSequentialRender, 0);
    s.defineDouble(kOfxImageEffectPropFrameRate, 25.0);
    s.defineInt(kOfxPropIsInteractive, 0);
}

void defineClipDescriptorProperties(PropertySet& s, std::string_view name) {
    s.defineString(kOfxPropType, kOfxTypeClip);
    s.defineString(kOfxPropName, name);
    s.defineString(kOfxPropLabel, name);
    s.defineString(kOfxPropShortLabel, name);
    s.defineString(kOfxPropLongLabel, name);
    s.defineStrings(kOfxImageEffectPropSupportedComponents, {});
    s.defineInt(kOfxImageEffectPropTemporalClipAccess, 0);
    s.defineInt(kOfxImageClipPropOptional, 0);
    s.defineString(kOfxImageClipPropFieldExtraction, kOfxImageFieldExtractDoubled);
    s.defineInt(kOfxImageClipPropIsMask, 0);
    s.defineInt(kOfxImageEffectPropSupportsTiles, 1);
}

void defineClipInstanceProperties(PropertySet& s) {
    s.defineString(kOfxImageEffectPropPixelDepth, kOfxBitDepthFloat);
    s.defineString(kOfxImageEffectPropComponents, kOfxImageComponentRGBA);
    s.defineString(kOfxImageClipPropUnmappedPixelDepth, kOfxBitDepthFloat);
    s.defineString(kOfxImageClipPropUnmappedComponents, kOfxImageComponentRGBA);
    s.defineString(kOfxImageEffectPropPreMultiplication, kOfxImagePreMultiplied);
    s.defineDouble(kOfxImagePropPixelAspectRatio, 1.0);
    s.defineDouble(kOfxImageEffectPropFrameRate, 25.0);
    s.defineDoubles(kOfxImageEffectPropFrameRange, {0, 0});
    s.defineString(kOfxImageClipPropFieldOrder, kOfxImageFieldNone);
    s.defineInt(kOfxImageClipPropConnected, 1);
    s.defineDoubles(kOfxImageEffectPropUnmappedFrameRange, {0, 0});
    s.defineDouble(kOfxImageEffectPropUnmappedFrameRate, 25.0);
    s.defineInt(kOfxImageClipPropContinuousSamples, 0);
}

void defineParamDescriptorProperties(PropertySet& s, std::string_view name, ParamKind kind, std::string_view type) {
    s.defineString(kOfxPropType, kOfxTypeParameter);
    s.defineString(kOfxPropName, name);
    s.defineString(kOfxPropLabel, name);
    s.defineString(kOfxPropShortLabel, name);
    s.defineString(kOfxPropLongLabel, name);
    s.defineString(kOfxParamPropType, type);
    s.defineInt(kOfxParamPropSecret, 0);
    s.defineString(kOfxParamPropHint, "");
    s.defineString(kOfxParamPropScriptName, name);
    s.defineString(kOfxParamPropParent, "");
    s.defineInt(kOfxParamPropEnabled, 1);
    s.definePointer(kOfxParamPropDataPtr, nullptr);
    s.defineInt(kOfxParamPropEvaluateOnChange, 1);
    s.defineInt(kOfxParamPropPluginMayWrite, 0);
    s.defineInt(kOfxParamPropPersistant, 1);
    s.defineString(kOfxParamPropCacheInvalidation, kOfxParamInvalidateValueChange);
    s.defineInt(kOfxParamPropCanUndo, 1);
    s.defineInt(kOfxParamPropAnimates, 1);
    s.defineInt(kOfxParamPropIsAnimating, 0);
    s.defineInt(kOfxParamPropIsAutoKeying, 0);
    switch (kind) {
        case ParamKind::Choice:
            s.defineInt(kOfxParamPropDefault, 0);
            s.defineStrings(kOfxParamPropChoiceOption, {});
            break;
        case ParamKind::Boolean: s.defineInt(kOfxParamPropDefault, 0); break;
        case ParamKind::Integer:
            s.defineInt(kOfxParamPropDefault, 0);
            s.defineInt(kOfxParamPropMin, INT_MIN);
            s.defineInt(kOfxParamPropMax, INT_MAX);
            s.defineInt(kOfxParamPropDisplayMin, INT_MIN);
            s.defineInt(kOfxParamPropDisplayMax, INT_MAX);
            break;
        case ParamKind::Double:
            s.defineDouble(kOfxParamPropDefault, 0.0);
            s.defineDouble(kOfxParamPropMin, -DBL_MAX);
            s.defineDouble(kOfxParamPropMax, DBL_MAX);
            s.defineDouble(kOfxParamPropDisplayMin, -DBL_MAX);
            s.defineDouble(kOfxParamPropDisplayMax, DBL_MAX);
            s.defineDouble(kOfxParamPropIncrement, 1.0);
            s.defineInt(kOfxParamPropDigits, 2);
            s.defineString(kOfxParamPropDoubleType, kOfxParamDoubleTypePlain);
            s.defineInt(kOfxParamPropShowTimeMarker, 0);
            break;
    }
}

}  // namespace lumeq::host
