// Published OFX names that only a host needs (object types, host-side
// properties, the parameter types we refuse). The names both sides use live
// in frame/ofx_abi.hpp.
#pragma once

namespace lumeq::host::names {

// Values of "OfxPropType".
inline constexpr const char* kOfxTypeImageEffectHost = "OfxTypeImageEffectHost";
// Names an effect's descriptor; an instance made from it reports the next string instead.
inline constexpr const char* kOfxTypeImageEffect = "OfxTypeImageEffect";
inline constexpr const char* kOfxTypeImageEffectInstance = "OfxTypeImageEffectInstance";
inline constexpr const char* kOfxTypeParameter = "OfxTypeParameter";
// ParamSet::instantiateFrom writes this after copying a descriptor's properties, so an instance's
// control is told apart from its descriptor.
inline constexpr const char* kOfxTypeParameterInstance = "OfxTypeParameterInstance";
// Clips have one type string for descriptor and instance alike, unlike effects and parameters.
inline constexpr const char* kOfxTypeClip = "OfxTypeClip";
inline constexpr const char* kOfxTypeImage = "OfxTypeImage";

// Generic and host properties.
inline constexpr const char* kOfxPropShortLabel = "OfxPropShortLabel";
inline constexpr const char* kOfxPropLongLabel = "OfxPropLongLabel";
// A list of integers, to be compared number by number; the version label is text for display only.
inline constexpr const char* kOfxPropVersion = "OfxPropVersion";
inline constexpr const char* kOfxPropVersionLabel = "OfxPropVersionLabel";
inline constexpr const char* kOfxPropIcon = "OfxPropIcon";
inline constexpr const char* kOfxPropIsInteractive = "OfxPropIsInteractive";
// The path leads to the plug-in's bundle directory, not to the binary inside it.
inline constexpr const char* kOfxPluginPropFilePath = "OfxPluginPropFilePath";
inline constexpr const char* kOfxImageEffectHostPropIsBackground = "OfxImageEffectHostPropIsBackground";
inline constexpr const char* kOfxImageEffectPropSupportsOverlays = "OfxImageEffectPropSupportsOverlays";
inline constexpr const char* kOfxImageEffectPropSupportsMultiResolution = "OfxImageEffectPropSupportsMultiResolution";
// Both a host and an effect's descriptor carry this name, so whose answer it is depends on the
// property set being read.
inline constexpr const char* kOfxImageEffectPropSupportsMultipleClipDepths =
    "OfxImageEffectPropSupportsMultipleClipDepths";
inline constexpr const char* kOfxImageEffectPropSupportsMultipleClipPARs = "OfxImageEffectPropSupportsMultipleClipPARs";
// "Setable" is the published spelling. Names are matched as exact text, so a corrected spelling
// would be a different property.
inline constexpr const char* kOfxImageEffectPropSetableFrameRate = "OfxImageEffectPropSetableFrameRate";
inline constexpr const char* kOfxImageEffectPropSetableFielding = "OfxImageEffectPropSetableFielding";
// Has three values, not two: 0 for any order, 1 when frames must be rendered in sequence, 2 when
// that is only preferred.
inline constexpr const char* kOfxImageEffectInstancePropSequentialRender = "OfxImageEffectInstancePropSequentialRender";
// The animation flags go by kind of parameter; double and integer parameters have none in this
// list.
inline constexpr const char* kOfxParamHostPropSupportsCustomAnimation = "OfxParamHostPropSupportsCustomAnimation";
inline constexpr const char* kOfxParamHostPropSupportsStringAnimation = "OfxParamHostPropSupportsStringAnimation";
inline constexpr const char* kOfxParamHostPropSupportsChoiceAnimation = "OfxParamHostPropSupportsChoiceAnimation";
inline constexpr const char* kOfxParamHostPropSupportsBooleanAnimation = "OfxParamHostPropSupportsBooleanAnimation";
inline constexpr const char* kOfxParamHostPropSupportsCustomInteract = "OfxParamHostPropSupportsCustomInteract";
// -1 stands for no limit.
inline constexpr const char* kOfxParamHostPropMaxParameters = "OfxParamHostPropMaxParameters";
// 0 means that the host does not lay parameters out in pages, and -1 that it sets no limit.
inline constexpr const char* kOfxParamHostPropMaxPages = "OfxParamHostPropMaxPages";
inline constexpr const char* kOfxParamHostPropSupportsParametricAnimation =
    "OfxParamHostPropSupportsParametricAnimation";

// Effect descriptors.
inline constexpr const char* kOfxImageEffectPluginPropSingleInstance = "OfxImageEffectPluginPropSingleInstance";
// Holds a pointer to the overlay's entry point, so it belongs to the pointer properties and not to
// the strings or integers.
inline constexpr const char* kOfxImageEffectPluginPropOverlayInteractV1 = "OfxImageEffectPluginPropOverlayInteractV1";
inline constexpr const char* kOfxImageEffectPluginPropFieldRenderTwiceAlways =
    "OfxImageEffectPluginPropFieldRenderTwiceAlways";
// A string and not an integer flag, since besides "true" and "false" an effect can answer
// "needed".
inline constexpr const char* kOfxImageEffectPropOpenGLRenderSupported = "OfxImageEffectPropOpenGLRenderSupported";

// Effect instances.
inline constexpr const char* kOfxImageEffectPropProjectSize = "OfxImageEffectPropProjectSize";
// Size, offset and extent go together: a picture of 1920 by 800 centred in a frame of 1920 by 1080
// has size 1920 by 800, offset 0, 140 and extent 1920 by 1080.
inline constexpr const char* kOfxImageEffectPropProjectOffset = "OfxImageEffectPropProjectOffset";
inline constexpr const char* kOfxImageEffectPropProjectExtent = "OfxImageEffectPropProjectExtent";
inline constexpr const char* kOfxImageEffectPropProjectPixelAspectRatio = "OfxImageEffectPropProjectPixelAspectRatio";
// Counted in frames, not in seconds.
inline constexpr const char* kOfxImageEffectInstancePropEffectDuration = "OfxImageEffectInstancePropEffectDuration";
inline constexpr const char* kOfxImageEffectPropFrameRate = "OfxImageEffectPropFrameRate";

// Clips.
inline constexpr const char* kOfxImageClipPropOptional = "OfxImageClipPropOptional";
inline constexpr const char* kOfxImageClipPropIsMask = "OfxImageClipPropIsMask";
inline constexpr const char* kOfxImageClipPropFieldExtraction = "OfxImageClipPropFieldExtraction";
// "Unmapped" properties describe the clip as it was before the host converted it to what the
// effect asked for; the plain depth and components describe what the effect receives.
inline constexpr const char* kOfxImageClipPropUnmappedPixelDepth = "OfxImageClipPropUnmappedPixelDepth";
inline constexpr const char* kOfxImageClipPropUnmappedComponents = "OfxImageClipPropUnmappedComponents";
inline constexpr const char* kOfxImageClipPropFieldOrder = "OfxImageClipPropFieldOrder";
inline constexpr const char* kOfxImageClipPropConnected = "OfxImageClipPropConnected";
// Tells whether sampling the clip between whole frames can give different images.
inline constexpr const char* kOfxImageClipPropContinuousSamples = "OfxImageClipPropContinuousSamples";
// Clip-preferences outArgs name a clip's property by this prefix and the clip's name.
inline constexpr const char* kOfxImageClipPropComponentsPrefix = "OfxImageClipPropComponents_";
// For a clip named Source the full property name is "OfxImageClipPropDepth_Source".
inline constexpr const char* kOfxImageClipPropDepthPrefix = "OfxImageClipPropDepth_";
// The published text has PAR in capitals, unlike this constant's own name, and the case must
// match.
inline constexpr const char* kOfxImageClipPropParPrefix = "OfxImageClipPropPAR_";
inline constexpr const char* kOfxImageEffectPropFrameRange = "OfxImageEffectPropFrameRange";
inline constexpr const char* kOfxImageEffectPropUnmappedFrameRange = "OfxImageEffectPropUnmappedFrameRange";
inline constexpr const char* kOfxImageEffectPropUnmappedFrameRate = "OfxImageEffectPropUnmappedFrameRate";
inline constexpr const char* kOfxImageFieldNone = "OfxImageFieldNone";
// "Extract" is in the constant's name only; the published value lacks it. It is a value of the
// field extraction property, not of the field order.
inline constexpr const char* kOfxImageFieldExtractDoubled = "OfxImageFieldDoubled";

// Images.
inline constexpr const char* kOfxImagePropRegionOfDefinition = "OfxImagePropRegionOfDefinition";
inline constexpr const char* kOfxImagePropField = "OfxImagePropField";
// Lets a plug-in recognise an image it has already seen and reuse cached results, so different
// pixels need a different identifier.
inline constexpr const char* kOfxImagePropUniqueIdentifier = "OfxImagePropUniqueIdentifier";

// Render and identity arguments.
inline constexpr const char* kOfxImageEffectPropSequentialRenderStatus = "OfxImageEffectPropSequentialRenderStatus";
inline constexpr const char* kOfxImageEffectPropInteractiveRenderStatus = "OfxImageEffectPropInteractiveRenderStatus";
inline constexpr const char* kOfxImageEffectPropRenderQualityDraft = "OfxImageEffectPropRenderQualityDraft";

// Parameters.
inline constexpr const char* kOfxParamPropSecret = "OfxParamPropSecret";
inline constexpr const char* kOfxParamPropScriptName = "OfxParamPropScriptName";
// The value is the name of a group parameter, a type listed in kUnsupportedParamTypes below.
inline constexpr const char* kOfxParamPropParent = "OfxParamPropParent";
inline constexpr const char* kOfxParamPropEnabled = "OfxParamPropEnabled";
inline constexpr const char* kOfxParamPropDataPtr = "OfxParamPropDataPtr";
inline constexpr const char* kOfxParamPropEvaluateOnChange = "OfxParamPropEvaluateOnChange";
inline constexpr const char* kOfxParamPropPluginMayWrite = "OfxParamPropPluginMayWrite";
// The misspelling is part of the published name; correcting it would break the match with
// plug-ins.
inline constexpr const char* kOfxParamPropPersistant = "OfxParamPropPersistant";
inline constexpr const char* kOfxParamPropCacheInvalidation = "OfxParamPropCacheInvalidation";
inline constexpr const char* kOfxParamPropCanUndo = "OfxParamPropCanUndo";
// Tells whether the parameter has animation now, while kOfxParamPropAnimates tells whether it may
// have any.
inline constexpr const char* kOfxParamPropIsAnimating = "OfxParamPropIsAnimating";
inline constexpr const char* kOfxParamPropIsAutoKeying = "OfxParamPropIsAutoKeying";
inline constexpr const char* kOfxParamPropIncrement = "OfxParamPropIncrement";
inline constexpr const char* kOfxParamPropDigits = "OfxParamPropDigits";
inline constexpr const char* kOfxParamPropDoubleType = "OfxParamPropDoubleType";
inline constexpr const char* kOfxParamPropShowTimeMarker = "OfxParamPropShowTimeMarker";
// A value of kOfxParamPropDoubleType, not a property: a number with no special meaning such as an
// angle or a scale.
inline constexpr const char* kOfxParamDoubleTypePlain = "OfxParamDoubleTypePlain";
// A value of kOfxParamPropCacheInvalidation, the narrowest one: the published alternatives also
// invalidate later times or everything.
inline constexpr const char* kOfxParamInvalidateValueChange = "OfxParamInvalidateValueChange";

// Parameter types a host may offer that ours does not.
inline constexpr const char* kUnsupportedParamTypes[] = {
    "OfxParamTypeInteger2D",  "OfxParamTypeInteger3D", "OfxParamTypeDouble2D",   "OfxParamTypeDouble3D",
    "OfxParamTypeRGB",        "OfxParamTypeRGBA",      "OfxParamTypeString",     "OfxParamTypeCustom",
    "OfxParamTypeGroup",      "OfxParamTypePage",      "OfxParamTypePushButton", "OfxParamTypeBytes",
    "OfxParamTypeParametric",
};

}  // namespace lumeq::host::names
