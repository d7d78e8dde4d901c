// "Lumeq Test - Probe": a small OFX filter that makes the renderer's work
// visible in its output, so the renderer's tests do not depend on what the
// real effects draw.
//
//   output RGB = source RGB * Gain + Bias + time * TimeGain   (then 1 - x when Invert)
//   output A   = source A
//
// With "Explain" on, a failing render says why through the host's message
// suite, when the host has one.
//
// "Probe" replaces the colour with what the plug-in was handed: the source
// alpha, the clip's premultiplication (0 opaque, 0.5 straight, 1 premultiplied)
// or the row's height in the image (0 bottom row, 1 top row). From the time in
// "FailAt" on the render fails; from "HoldAt" on it waits for the host's abort.
// "Preset" works as the Lumeq effects' presets do. The actions named in
// LUMEQ_PROBE_UNHANDLED (comma-separated) are answered "reply default", as a
// plug-in that does not handle them does, after doing their work.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "frame/ofx_abi.hpp"

// The host sets gHost through setHost, then sends every action to mainEntry, which passes it to
// answer for dispatch by name. The load action must come first among them, because it fills the
// file-wide suite pointers that the other functions use without a check, gMessages excepted.
// Describing defines the parameters by name; instanceChanged and render look them up again under
// those same names. Render reads its values at the requested time, fetches both images and fills
// the render window pixel by pixel.
#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

OfxHost* gHost = nullptr;
const OfxPropertySuiteV1* gProps = nullptr;
const OfxImageEffectSuiteV1* gEffects = nullptr;
const OfxParameterSuiteV1* gParams = nullptr;
const OfxMessageSuiteV1* gMessages = nullptr;  // optional
// True while instanceChanged writes parameters. A change notice that the host sends back on the
// same thread during such a write then returns at once, instead of setting Preset back to 0.
thread_local bool gUpdating = false;

// The position is the stored value: instanceChanged tests for 1 and 2, and falls back to 0 when
// another parameter is edited. Reordering these entries changes what each one does.
constexpr const char* kEntries[] = {"Personalizado", "Dobro", "Escuro"};
// Render compares the position with 1, 2 and 3; 0 keeps the computed colour.
constexpr const char* kProbes[] = {"Nada", "Alfa", "Pré-multiplicação", "Altura"};

void defineDouble(OfxParamSetHandle set, const char* name, const char* label, double value, double min, double max) {
    OfxPropertySetHandle props = nullptr;
    gParams->paramDefine(set, kOfxParamTypeDouble, name, &props);
    gProps->propSetString(props, kOfxPropLabel, 0, label);
    gProps->propSetDouble(props, kOfxParamPropDefault, 0, value);
    gProps->propSetDouble(props, kOfxParamPropMin, 0, min);
    gProps->propSetDouble(props, kOfxParamPropMax, 0, max);
    gProps->propSetDouble(props, kOfxParamPropDisplayMin, 0, min);
    gProps->propSetDouble(props, kOfxParamPropDisplayMax, 0, max);
}

// N is deduced from the array, so a longer table adds its options here without another change, and
// each option's value is its array index.
template <std::size_t N>
void defineChoice(OfxParamSetHandle set, const char* name, const char* label, int value,
                  const char* const (&entries)[N]) {
    OfxPropertySetHandle props = nullptr;
    gParams->paramDefine(set, kOfxParamTypeChoice, name, &props);
    gProps->propSetString(props, kOfxPropLabel, 0, label);
    for (std::size_t i = 0; i < N; ++i)
        gProps->propSetString(props, kOfxParamPropChoiceOption, static_cast<int>(i), entries[i]);
    gProps->propSetInt(props, kOfxParamPropDefault, 0, value);
}

void defineBoolean(OfxParamSetHandle set, const char* name, const char* label) {
    OfxPropertySetHandle props = nullptr;
    gParams->paramDefine(set, kOfxParamTypeBoolean, name, &props);
    gProps->propSetString(props, kOfxPropLabel, 0, label);
    gProps->propSetInt(props, kOfxParamPropDefault, 0, 0);
}

// Looks the handle up afresh on each call, so nothing is cached per instance. The name has to
// match one defined in describeInContext.
OfxParamHandle param(OfxImageEffectHandle effect, const char* name) {
    OfxParamSetHandle set = nullptr;
    gEffects->getParamSet(effect, &set);
    OfxParamHandle handle = nullptr;
    gParams->paramGetHandle(set, name, &handle, nullptr);
    return handle;
}

// The suite call is variadic and writes through an untyped pointer, so this works for double
// parameters only; choices and booleans need intAt.
double doubleAt(OfxImageEffectHandle effect, const char* name, double time) {
    double value = 0;
    gParams->paramGetValueAtTime(param(effect, name), time, &value);
    return value;
}

int intAt(OfxImageEffectHandle effect, const char* name, double time) {
    int value = 0;
    gParams->paramGetValueAtTime(param(effect, name), time, &value);
    return value;
}

OfxStatus describe(OfxImageEffectHandle effect) {
    OfxPropertySetHandle props = nullptr;
    gEffects->getPropertySet(effect, &props);
    gProps->propSetString(props, kOfxPropLabel, 0, "Lumeq Test - Probe");
    gProps->propSetString(props, kOfxImageEffectPluginPropGrouping, 0, "Lumeq Tests");
    gProps->propSetString(props, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextFilter);
    gProps->propSetString(props, kOfxImageEffectPropSupportedPixelDepths, 0, kOfxBitDepthFloat);
    // Without tiles the plug-in deals in whole images, which lets render take the row height from
    // the source bounds.
    gProps->propSetInt(props, kOfxImageEffectPropSupportsTiles, 0, 0);
    // Render may run on several threads at once, even for one instance. That holds because it
    // keeps its working values in locals and only reads the globals.
    gProps->propSetString(props, kOfxImageEffectPluginRenderThreadSafety, 0, kOfxImageEffectRenderFullySafe);
    return kOfxStatOK;
}

OfxStatus describeInContext(OfxImageEffectHandle effect) {
    for (const char* clip : {kOfxImageEffectSimpleSourceClipName, kOfxImageEffectOutputClipName}) {
        OfxPropertySetHandle props = nullptr;
        gEffects->clipDefine(effect, clip, &props);
        gProps->propSetString(props, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGBA);
    }
    OfxParamSetHandle set = nullptr;
    gEffects->getParamSet(effect, &set);
    defineChoice(set, "Preset", "Preset", 0, kEntries);
    defineDouble(set, "Gain", "Ganho", 1.0, 0.0, 4.0);
    defineDouble(set, "Bias", "Deslocamento", 0.0, -1.0, 1.0);
    defineDouble(set, "TimeGain", "Ganho por tempo", 0.0, 0.0, 1.0);
    defineBoolean(set, "Invert", "Inverter");
    defineChoice(set, "Probe", "Sonda", 0, kProbes);
    // With the default of 1e9, ordinary frame times never reach FailAt or HoldAt. FailAt set to 3
    // lets frame 2 render and fails frame 3, since the comparison includes the limit.
    defineDouble(set, "FailAt", "Falhar a partir de", 1e9, -1e9, 1e9);
    defineDouble(set, "HoldAt", "Esperar a partir de", 1e9, -1e9, 1e9);
    defineBoolean(set, "Explain", "Explicar");
    return kOfxStatOK;
}

// The double parameter type matters: paramSetValue is variadic, so an integer passed straight to
// it would be read as the wrong type.
void setDouble(OfxImageEffectHandle effect, const char* name, double value) {
    gParams->paramSetValue(param(effect, name), value);
}

OfxStatus instanceChanged(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs) {
    char* name = nullptr;
    char* reason = nullptr;
    gProps->propGetString(inArgs, kOfxPropName, 0, &name);
    gProps->propGetString(inArgs, kOfxPropChangeReason, 0, &reason);
    // Only edits made by the user count; changes with another reason leave the preset and its
    // values alone.
    if (gUpdating || !name || !reason || std::string_view(reason) != kOfxChangeUserEdited) return kOfxStatOK;
    gUpdating = true;
    if (std::string_view(name) == "Preset") {
        int preset = 0;
        gParams->paramGetValue(param(effect, "Preset"), &preset);
        // Entry 1 doubles the colour and entry 2 halves it and lowers it by 0.1. Choosing entry 0
        // writes nothing, so the current values stay.
        if (preset == 1) {
            setDouble(effect, "Gain", 2.0);
            setDouble(effect, "Bias", 0.0);
        } else if (preset == 2) {
            setDouble(effect, "Gain", 0.5);
            setDouble(effect, "Bias", -0.1);
        }
    } else {
        // An edit to any other parameter, even one no preset sets, moves Preset back to entry 0.
        gParams->paramSetValue(param(effect, "Preset"), 0);
    }
    gUpdating = false;
    return kOfxStatOK;
}

// Holds one host image and releases it on destruction, so an early return from render needs no
// cleanup. Fetch once per object and don't copy it: a second fetch would lose the first handle,
// and a copy would release the same one twice.
struct Image {
    OfxPropertySetHandle handle = nullptr;
    char* data = nullptr;
    OfxRectI bounds{0, 0, 0, 0};
    int rowBytes = 0;

    bool fetch(OfxImageClipHandle clip, double time) {
        if (gEffects->clipGetImage(clip, time, nullptr, &handle) != kOfxStatOK || !handle) return false;
        void* pointer = nullptr;
        char* depth = nullptr;
        char* components = nullptr;
        gProps->propGetPointer(handle, kOfxImagePropData, 0, &pointer);
        // Writes four consecutive ints starting at x1, relying on OfxRectI laying out x1, y1, x2,
        // y2 in that order.
        gProps->propGetIntN(handle, kOfxImagePropBounds, 4, &bounds.x1);
        gProps->propGetInt(handle, kOfxImagePropRowBytes, 0, &rowBytes);
        gProps->propGetString(handle, kOfxImageEffectPropPixelDepth, 0, &depth);
        gProps->propGetString(handle, kOfxImageEffectPropComponents, 0, &components);
        data = static_cast<char*>(pointer);
        // A false result here can still leave a handle held; the destructor releases it.
        return data && depth && components && std::string_view(depth) == kOfxBitDepthFloat &&
               std::string_view(components) == kOfxImageComponentRGBA;
    }
    // The row offset is in bytes and is added before the cast, the column offset in floats after
    // it. With bounds starting at 0,0 and rowBytes 48, pixel (2, 1) starts at byte 48 + 2 * 16 =
    // 80. Coordinates must lie inside the bounds.
    float* pixel(int x, int y) const {
        return reinterpret_cast<float*>(data + static_cast<long>(y - bounds.y1) * rowBytes) + 4 * (x - bounds.x1);
    }
    ~Image() {
        if (handle) gEffects->clipReleaseImage(handle);
    }
};

// Gives -1 when the host supplies no state, which keeps that case apart from opaque.
float premultiplicationCode(OfxImageClipHandle clip) {
    OfxPropertySetHandle props = nullptr;
    gEffects->clipGetPropertySet(clip, &props);
    char* state = nullptr;
    gProps->propGetString(props, kOfxImageEffectPropPreMultiplication, 0, &state);
    if (!state) return -1.0f;
    if (std::string_view(state) == kOfxImagePreMultiplied) return 1.0f;
    if (std::string_view(state) == kOfxImageUnPreMultiplied) return 0.5f;
    return 0.0f;
}

OfxStatus render(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs) {
    double time = 0;
    OfxRectI window{0, 0, 0, 0};
    gProps->propGetDouble(inArgs, kOfxPropTime, 0, &time);
    gProps->propGetIntN(inArgs, kOfxImageEffectPropRenderWindow, 4, &window.x1);

    // Tested before HoldAt, so a time past both limits fails at once instead of waiting.
    if (time >= doubleAt(effect, "FailAt", time)) {
        if (gMessages && intAt(effect, "Explain", time) != 0) {
            gMessages->message(effect, kOfxMessageError, "com.lumeq.test.probe.fail",
                               "told to fail from time %g on,\nso frame %g is not rendered.\n",
                               doubleAt(effect, "FailAt", time), time);
        }
        return kOfxStatFailed;
    }
    if (time >= doubleAt(effect, "HoldAt", time)) {
        // Long enough for any test to interrupt, short enough never to hang one.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Both ways out of the wait report failure, so a held frame never produces an image.
        while (!gEffects->abort(effect)) {
            if (std::chrono::steady_clock::now() > deadline) return kOfxStatFailed;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return kOfxStatFailed;
    }

    OfxImageClipHandle sourceClip = nullptr;
    OfxImageClipHandle outputClip = nullptr;
    gEffects->clipGetHandle(effect, kOfxImageEffectSimpleSourceClipName, &sourceClip, nullptr);
    gEffects->clipGetHandle(effect, kOfxImageEffectOutputClipName, &outputClip, nullptr);
    Image source;
    Image output;
    if (!source.fetch(sourceClip, time) || !output.fetch(outputClip, time)) return kOfxStatFailed;

    const double gain = doubleAt(effect, "Gain", time);
    // With Bias 0.1, TimeGain 0.5 and time 2 the offset is 0.1 + 2 * 0.5 = 1.1.
    const double bias = doubleAt(effect, "Bias", time) + time * doubleAt(effect, "TimeGain", time);
    const bool invert = intAt(effect, "Invert", time) != 0;
    const int probe = intAt(effect, "Probe", time);
    const float premultiplication = premultiplicationCode(sourceClip);
    const int height = source.bounds.y2 - source.bounds.y1;

    for (int y = window.y1; y < window.y2; ++y) {
        for (int x = window.x1; x < window.x2; ++x) {
            const float* in = source.pixel(x, y);
            float* out = output.pixel(x, y);
            for (int c = 0; c < 3; ++c) {
                // The result is not clamped: 0.8 with Gain 2 gives 1.6, and Invert then makes it
                // -0.6.
                float value = static_cast<float>(in[c] * gain + bias);
                if (probe == 1) value = in[3];
                if (probe == 2) value = premultiplication;
                // In a five-row image the rows give 0, 0.25, 0.5, 0.75 and 1 from the bottom up. A
                // single row gives 0, which avoids dividing by zero.
                if (probe == 3) value = height > 1 ? static_cast<float>(y - source.bounds.y1) / (height - 1) : 0.0f;
                // Invert applies to the probe values too.
                out[c] = invert ? 1.0f - value : value;
            }
            out[3] = in[3];
        }
    }
    return kOfxStatOK;
}

// Commas are put around both the list and the action, so only whole names match. Spaces are not
// trimmed.
bool answeredUnhandled(std::string_view action) {
    const char* list = std::getenv("LUMEQ_PROBE_UNHANDLED");
    if (!list) return false;
    const std::string names = std::string(",") + list + ",";
    return names.find("," + std::string(action) + ",") != std::string::npos;
}

OfxStatus answer(const char* action, const void* handle, OfxPropertySetHandle inArgs);

// The action runs first and only a kOfxStatOK is replaced, so real failures still reach the host
// and a load answered this way has already fetched its suites.
OfxStatus mainEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs, OfxPropertySetHandle) {
    const OfxStatus status = answer(action, handle, inArgs);
    return status == kOfxStatOK && action && answeredUnhandled(action) ? kOfxStatReplyDefault : status;
}

OfxStatus answer(const char* action, const void* handle, OfxPropertySetHandle inArgs) {
    auto effect = static_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
    const std::string_view name = action ? action : "";
    if (name == kOfxActionLoad) {
        if (!gHost) return kOfxStatErrMissingHostFeature;
        gProps = static_cast<const OfxPropertySuiteV1*>(gHost->fetchSuite(gHost->host, kOfxPropertySuite, 1));
        gEffects = static_cast<const OfxImageEffectSuiteV1*>(gHost->fetchSuite(gHost->host, kOfxImageEffectSuite, 1));
        gParams = static_cast<const OfxParameterSuiteV1*>(gHost->fetchSuite(gHost->host, kOfxParameterSuite, 1));
        gMessages = static_cast<const OfxMessageSuiteV1*>(gHost->fetchSuite(gHost->host, kOfxMessageSuite, 1));
        // A missing message suite does not fail the load; render then just leaves out its
        // explanation.
        return gProps && gEffects && gParams ? kOfxStatOK : kOfxStatErrMissingHostFeature;
    }
    if (name == kOfxActionDescribe) return describe(effect);
    if (name == kOfxImageEffectActionDescribeInContext) return describeInContext(effect);
    // Instances carry no data of their own, so there is nothing to create or free.
    if (name == kOfxActionCreateInstance || name == kOfxActionDestroyInstance) return kOfxStatOK;
    if (name == kOfxActionInstanceChanged) return instanceChanged(effect, inArgs);
    if (name == kOfxImageEffectActionRender) return render(effect, inArgs);
    return kOfxStatReplyDefault;
}

void setHost(OfxHost* host) { gHost = host; }

// OfxGetPlugin hands out this object's address, so it needs static storage.
OfxPlugin gPlugin = {kOfxImageEffectPluginApi, 1, "com.lumeq.test.probe", 1, 0, setHost, mainEntry};

}  // namespace

PROBE_EXPORT int OfxGetNumberOfPlugins() { return 1; }
PROBE_EXPORT OfxPlugin* OfxGetPlugin(int nth) { return nth == 0 ? &gPlugin : nullptr; }
