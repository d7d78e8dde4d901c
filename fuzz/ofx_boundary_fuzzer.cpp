// One deliverable's OFX boundary, linked straight into the harness, driven by
// a hostile host (hostile_host.hpp) through a sequence of actions read from
// the input: load, describe, instances, edits, identity, renders with aborts,
// unknown and null actions, stale and foreign handles.
//
// Whatever the host does, the plug-in must answer with a status and never
// crash; give back every image it fetched, exactly once, within the action;
// report success for a render only when the window could be read, both
// images were acceptable and said so readably, no abort was asked for, and
// the output holds the whole frame (for Pixel Sort: exactly the frame the
// plain reference computes); leave the output untouched when the window or
// an image was refused; report an instance created only when the host kept
// its record; never write the source or outside the output's pixels. Built
// once per deliverable (LUMEQ_FUZZ_PIXELSORT 1 or 0).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "frame/effect_definition.hpp"
#include "frame/ofx_abi.hpp"
#include "frame/preset_in_force.hpp"
#include "fuzz/fuzz_check.hpp"
#include "fuzz/hostile_host.hpp"
#include "pixelsort/pixelsort_controls.hpp"
#include "scribble/scribble_controls.hpp"

#if LUMEQ_FUZZ_PIXELSORT
#include "fuzz/sorter_case.hpp"
#include "tests/support/host_images.hpp"
#include "tests/pixelsort/reference_sort.hpp"
#endif

extern "C" OfxPlugin* OfxGetPlugin(int nth);

namespace {

using namespace lumeq;
using namespace lumeq::fuzz;

// LUMEQ_FUZZ_TRACE=1 in the environment prints each action and each render's
// images, for reading a crash.
bool tracing() {
    static const bool on = std::getenv("LUMEQ_FUZZ_TRACE") != nullptr;
    return on;
}

void traceClaim(const char* clip, const ImageClaim& c) {
    if (!tracing()) return;
    std::fprintf(stderr, "  %s: depth %s components %s data %s bounds %d %d %d %d rowBytes %d -> %s\n", clip,
                 c.depth ? c.depth->c_str() : "(absent)", c.components ? c.components->c_str() : "(absent)",
                 c.nullData ? "null" : "set", c.bounds.x1, c.bounds.y1, c.bounds.x2, c.bounds.y2, c.rowBytes,
                 c.acceptable() ? "acceptable" : "refusable");
}

bool validStatus(OfxStatus s) { return s >= kOfxStatOK && s <= kOfxStatReplyDefault; }

const void* handleFor(FuzzInput& in, HostileHost& host, EffectObject* usual) {
    switch (in.byte() % 16) {
        case 0: return nullptr;
        case 1: return &host;  // not a handle the host ever made
        default: return usual;
    }
}

// A control name as an edit notification may carry it, or a clip's: some of
// either effect, the one under test or not.
std::string changedName(FuzzInput& in) {
    static constexpr const char* kNames[] = {
        kPresetControlName,         pixelsort::kParamAmount,      kOfxImageEffectSimpleSourceClipName,
        scribble::kParamResolution, pixelsort::kParamOrientation, kOfxImageEffectOutputClipName};
    const char* name = kNames[in.byte() % std::size(kNames)];
    return in.byte() % 4 == 0 ? oddName(in, name) : std::string(name);
}

OfxRectI windowAsRead(PropertySetObject& inArgs) {
    int w[4] = {0, 0, 0, 0};
    hostilePropertySuite().propGetIntN(reinterpret_cast<OfxPropertySetHandle>(&inArgs), kOfxImageEffectPropRenderWindow,
                                       4, w);
    return {w[0], w[1], w[2], w[3]};
}

// Whether the render window can be read as the standard has it: four ints,
// from a host that answers for the name at all.
bool windowGiven(HostileHost& host, const PropertySetObject& inArgs) {
    if (host.modeOf(kOfxImageEffectPropRenderWindow) == PropMode::absent) return false;
    auto it = inArgs.values.find(kOfxImageEffectPropRenderWindow);
    if (it == inArgs.values.end() || it->second.size() < 4) return false;
    for (size_t i = 0; i < 4; ++i)
        if (!std::holds_alternative<int>(it->second[i])) return false;
    return true;
}

// Whether the host holds a record for the instance, whatever its suite says.
bool recordKept(const EffectObject& e) {
    auto it = e.props.values.find(kOfxPropInstanceData);
    if (it == e.props.values.end() || it->second.empty()) return false;
    const auto* p = std::get_if<void*>(&it->second[0]);
    return p && *p;
}

#if LUMEQ_FUZZ_PIXELSORT
bool premultipliedAsRead(ClipObject& clip) {
    char* value = nullptr;
    hostilePropertySuite().propGetString(reinterpret_cast<OfxPropertySetHandle>(&clip.props),
                                         kOfxImageEffectPropPreMultiplication, 0, &value);
    return !(value && std::strcmp(value, kOfxImageUnPreMultiplied) == 0);
}

int intControl(const EffectObject& e, const char* name) {
    auto it = e.params.find(name);
    return it != e.params.end() && it->second.isInt ? it->second.intValue : 0;
}
double doubleControl(const EffectObject& e, const char* name) {
    auto it = e.params.find(name);
    return it != e.params.end() && !it->second.isInt ? it->second.doubleValue : 0.0;
}

// A control as a sound render reads it: the host's value, or the chosen
// preset's where the host holds the control at its default (this host
// animates nothing).
double asRendered(const EffectObject& e, const char* name, double stored) {
    const EffectDefinition& effect = lumeqEffect();
    const ControlDescriptor* control = findControl(effect.controls, name);
    const bool atDefault = control->kind == ControlKind::Double
                               ? std::fabs(stored - control->defaultValue) <= kAtDefaultTolerance
                               : stored == control->defaultValue;
    const int preset = intControl(e, kPresetControlName);
    if (!atDefault || preset < 1 || static_cast<std::size_t>(preset) > effect.presets.count()) return stored;
    const std::size_t columns = effect.presets.controls.size();
    for (std::size_t k = 0; k < columns; ++k) {
        if (std::strcmp(effect.presets.controls[k], name) == 0)
            return effect.presets.values[static_cast<std::size_t>(preset - 1) * columns + k];
    }
    return stored;
}
// The settings a sound render sorts with, read through the control table.
pixelsort::SortSettings settingsAsRendered(const EffectObject& e) {
    pixelsort::SortSettings settings;
    forEachField(pixelsort::kControlTable, settings, [&](const ControlDescriptor& control, auto& field) {
        using Field = std::remove_reference_t<decltype(field)>;
        if constexpr (std::is_same_v<Field, double>) {
            field = asRendered(e, control.name, doubleControl(e, control.name));
        } else {
            const int value = static_cast<int>(asRendered(e, control.name, intControl(e, control.name)));
            field = static_cast<Field>(value);
        }
    });
    return settings;
}

pixelsort::SortImage viewOf(host::ImageBuffer& memory, const ImageClaim& claim, bool premultiplied) {
    return {{memory.data(), claim.bounds, claim.rowBytes}, premultiplied};
}

// The frame a sound Pixel Sort render writes: the window filled from the
// source (zero outside it), then every line sorted by the reference.
std::vector<std::byte> expectedFrame(EffectObject& e, const host::ImageBuffer& sourceBefore,
                                     const host::ImageBuffer& outputBefore, const OfxRectI& window) {
    ClipObject& sourceClip = e.clips[kOfxImageEffectSimpleSourceClipName];
    ClipObject& outputClip = e.clips[kOfxImageEffectOutputClipName];
    host::ImageBuffer source = sourceBefore;
    host::ImageBuffer output = outputBefore;
    const pixelsort::SortImage s = viewOf(source, sourceClip.claim, premultipliedAsRead(sourceClip));
    const pixelsort::SortImage o = viewOf(output, outputClip.claim, premultipliedAsRead(outputClip));
    const int64_t x1 = std::max<int64_t>(window.x1, o.bounds.x1),
                  x2 = std::min<int64_t>(window.x2, int64_t{o.bounds.x1} + o.width());
    const int64_t y1 = std::max<int64_t>(window.y1, o.bounds.y1),
                  y2 = std::min<int64_t>(window.y2, int64_t{o.bounds.y1} + o.height());
    for (int64_t y = y1; y < y2; ++y)
        for (int64_t x = x1; x < x2; ++x) {
            std::byte* to = output.pixelAddress(static_cast<int>(x - o.bounds.x1), static_cast<int>(y - o.bounds.y1));
            const bool inSource = x >= s.bounds.x1 && x < int64_t{s.bounds.x1} + s.width() && y >= s.bounds.y1 &&
                                  y < int64_t{s.bounds.y1} + s.height();
            if (inSource) {
                std::memcpy(
                    to, source.pixelAddress(static_cast<int>(x - s.bounds.x1), static_cast<int>(y - s.bounds.y1)), 16);
            } else {
                std::memset(to, 0, 16);
            }
        }
    pixelsort::reference::sortImage(s, o, normalised(settingsAsRendered(e)), window);
    return lumeq::test::comparableBytes(output);
}
#endif

// Whether two snapshots of an output agree on every byte outside the pixels
// the window may change.
bool sameOutsideWindow(const host::ImageBuffer& before, const host::ImageBuffer& after, const ImageClaim& claim,
                       const OfxRectI& window) {
    host::ImageBuffer a = before;
    host::ImageBuffer b = after;
    const int64_t x1 = std::max<int64_t>(window.x1, claim.bounds.x1),
                  x2 = std::min<int64_t>(window.x2, claim.bounds.x2);
    const int64_t y1 = std::max<int64_t>(window.y1, claim.bounds.y1),
                  y2 = std::min<int64_t>(window.y2, claim.bounds.y2);
    for (int64_t y = y1; y < y2; ++y)
        for (int64_t x = x1; x < x2; ++x) {
            const int column = static_cast<int>(x - claim.bounds.x1), row = static_cast<int>(y - claim.bounds.y1);
            std::memset(a.pixelAddress(column, row), 0, 16);
            std::memset(b.pixelAddress(column, row), 0, 16);
        }
    return a.allBytes() == b.allBytes();
}

class Session {
public:
    Session(FuzzInput& in, HostileHost& host, OfxPlugin& plugin) : in_(in), host_(host), plugin_(plugin) {}

    OfxStatus call(const char* action, const void* handle, PropertySetObject* inArgs, PropertySetObject* outArgs) {
        const OfxStatus s = plugin_.mainEntry(action, handle, reinterpret_cast<OfxPropertySetHandle>(inArgs),
                                              reinterpret_cast<OfxPropertySetHandle>(outArgs));
        if (tracing()) std::fprintf(stderr, "%s -> %d\n", action ? action : "(null)", s);
        LUMEQ_FUZZ_CHECK(validStatus(s), "every action answers with an OFX status");
        LUMEQ_FUZZ_CHECK(host_.liveImages() == 0, "every image fetched is given back within the action");
        LUMEQ_FUZZ_CHECK(host_.badReleases() == 0, "only images handed out are given back, each once");
        return s;
    }

    void step() {
        switch (in_.byte() % 13) {
            case 0: load(); break;
            case 1: call(kOfxActionDescribe, handleFor(in_, host_, &host_.descriptor), nullptr, nullptr); break;
            case 2: describeInContext(); break;
            case 3: createInstance(); break;
            case 4: destroyInstance(); break;
            case 5:
            case 6: instanceChanged(); break;
            case 7: isIdentity(); break;
            case 8:
            case 9:
            case 10: render(); break;
            case 11: {
                const std::string action = oddName(in_, in_.flag() ? kOfxImageEffectActionRender : kOfxActionUnload);
                const OfxStatus s = call(action.c_str(), handleFor(in_, host_, host_.instance.get()), nullptr, nullptr);
                // The name as the plug-in reads it: up to the first NUL byte.
                const std::string_view seen(action.c_str());
                if (seen != kOfxImageEffectActionRender && seen != kOfxActionLoad && seen != kOfxActionDescribe &&
                    seen != kOfxActionUnload && seen != kOfxActionDestroyInstance && seen != kOfxActionCreateInstance)
                    LUMEQ_FUZZ_CHECK(s == kOfxStatReplyDefault || s == kOfxStatOK || s == kOfxStatFailed,
                                     "an action of no interest gets a plain answer");
                if (seen == kOfxActionUnload) {
                    LUMEQ_FUZZ_CHECK(s == kOfxStatReplyDefault, "unload gets the default reply");
                }
                break;
            }
            default:
                LUMEQ_FUZZ_CHECK(call(nullptr, host_.instance.get(), nullptr, nullptr) == kOfxStatReplyDefault,
                                 "a null action gets the default reply");
                break;
        }
    }

    // The host's last duty: destroy what it created, with every suite working,
    // so that anything still held is the plug-in's own leak.
    void finish() {
        if (!host_.instance) return;
        void* data = nullptr;
        hostilePropertySuite().propGetPointer(reinterpret_cast<OfxPropertySetHandle>(&host_.instance->props),
                                              kOfxPropInstanceData, 0, &data);
        if (data) {
            host_.behave();
            plugin_.setHost(host_.record());
            LUMEQ_FUZZ_CHECK(call(kOfxActionLoad, nullptr, nullptr, nullptr) == kOfxStatOK, "a sound host loads");
            LUMEQ_FUZZ_CHECK(call(kOfxActionDestroyInstance, host_.instance.get(), nullptr, nullptr) == kOfxStatOK,
                             "a sound host destroys");
        }
        host_.dropInstance();
    }

private:
    void load() {
        const OfxStatus s = call(kOfxActionLoad, nullptr, nullptr, nullptr);
        LUMEQ_FUZZ_CHECK(s == kOfxStatOK || s == kOfxStatErrMissingHostFeature, "load answers OK or a missing feature");
    }

    void describeInContext() {
        PropertySetObject& inArgs = host_.newArgs();
        inArgs.set(kOfxImageEffectPropContext, oddName(in_, kOfxImageEffectContextFilter));
        call(kOfxImageEffectActionDescribeInContext, handleFor(in_, host_, &host_.descriptor), &inArgs, nullptr);
    }

    void createInstance() {
        // A host creates each instance once; a destroyed one may come back anew.
        if (host_.instance) return;
        EffectObject& e = host_.createInstance(in_);
        const OfxStatus s = call(kOfxActionCreateInstance, &e, nullptr, nullptr);
        if (s == kOfxStatOK)
            LUMEQ_FUZZ_CHECK(recordKept(e), "an instance reported created has its record kept by the host");
        e.propertySetFails = e.propertySetFailsAfterCreation;
    }

    void destroyInstance() {
        if (!host_.instance) return;
        call(kOfxActionDestroyInstance, host_.instance.get(), nullptr, nullptr);
        // A second destroy of the same handle: a faulty host.
        if (in_.byte() % 8 == 0) call(kOfxActionDestroyInstance, host_.instance.get(), nullptr, nullptr);
        finish();
    }

    void instanceChanged() {
        PropertySetObject& inArgs = host_.newArgs();
        inArgs.set(kOfxPropType, std::string(in_.flag() ? "OfxTypeParameter" : "OfxTypeClip"));
        if (in_.byte() % 8 != 0) inArgs.set(kOfxPropName, changedName(in_));
        if (in_.byte() % 8 != 0)
            inArgs.set(kOfxPropChangeReason,
                       in_.flag() ? std::string(kOfxChangeUserEdited) : oddName(in_, kOfxChangeUserEdited));
        inArgs.set(kOfxPropTime, in_.anyDouble());
        const OfxStatus s =
            call(kOfxActionInstanceChanged, handleFor(in_, host_, host_.instance.get()), &inArgs, nullptr);
        LUMEQ_FUZZ_CHECK(s == kOfxStatOK || s == kOfxStatFailed, "instance changed answers OK");
    }

    void isIdentity() {
        PropertySetObject& inArgs = host_.newArgs();
        PropertySetObject& outArgs = host_.newArgs();
        inArgs.set(kOfxPropTime, in_.anyDouble());
        const OfxStatus s =
            call(kOfxImageEffectActionIsIdentity, handleFor(in_, host_, host_.instance.get()), &inArgs, &outArgs);
        LUMEQ_FUZZ_CHECK(s == kOfxStatOK || s == kOfxStatReplyDefault || s == kOfxStatFailed,
                         "identity answers yes, the default, or failure");
    }

    void render() {
        EffectObject* e = host_.instance.get();
        PropertySetObject& inArgs = host_.newArgs();
        inArgs.set(kOfxPropTime, in_.anyDouble());
        switch (in_.byte() % 8) {
            case 0: break;  // no window at all
            case 1: inArgs.values[kOfxImageEffectPropRenderWindow] = {in_.anyInt32(), in_.anyInt32()}; break;
            case 2: inArgs.values[kOfxImageEffectPropRenderWindow] = {1.0, 2.0, 3.0, 4.0}; break;
            case 3:
                if (e) {
                    const OfxRectI b = e->clips[kOfxImageEffectOutputClipName].claim.bounds;
                    inArgs.values[kOfxImageEffectPropRenderWindow] = {b.x1, b.y1, b.x2, b.y2};
                }
                break;
            default:
                inArgs.values[kOfxImageEffectPropRenderWindow] = {in_.anyInt32(), in_.anyInt32(), in_.anyInt32(),
                                                                  in_.anyInt32()};
                break;
        }
        host_.setAbortAfter(in_.byte() % 4 == 0 ? static_cast<int64_t>(in_.inRange(0, 60)) : -1);
        const void* handle = handleFor(in_, host_, e);

        if (!e) {
            const OfxStatus s = call(kOfxImageEffectActionRender, handle, &inArgs, nullptr);
            LUMEQ_FUZZ_CHECK(s != kOfxStatOK, "no render without an instance");
            return;
        }
        ClipObject& source = e->clips[kOfxImageEffectSimpleSourceClipName];
        ClipObject& output = e->clips[kOfxImageEffectOutputClipName];
        traceClaim("source", source.claim);
        traceClaim("output", output.claim);
        const host::ImageBuffer sourceBefore = source.pixels();
        const host::ImageBuffer outputBefore = output.pixels();
        const OfxStatus s = call(kOfxImageEffectActionRender, handle, &inArgs, nullptr);
        const bool shared = output.sharedWith != nullptr;
        LUMEQ_FUZZ_CHECK(s == kOfxStatOK || s == kOfxStatFailed || s == kOfxStatErrMemory, "render answers a status");
        if (!shared) LUMEQ_FUZZ_CHECK(source.pixels().allBytes() == sourceBefore.allBytes(), "the source is only read");
        if (!windowGiven(host_, inArgs)) {
            LUMEQ_FUZZ_CHECK(s != kOfxStatOK, "a render without a window it can read fails");
            LUMEQ_FUZZ_CHECK(output.pixels().allBytes() == outputBefore.allBytes(), "and writes nothing");
            return;
        }
        if (!source.claim.acceptable() || !output.claim.acceptable() || !host_.describesImages()) {
            LUMEQ_FUZZ_CHECK(s != kOfxStatOK, "a refused image fails the render");
            LUMEQ_FUZZ_CHECK(output.pixels().allBytes() == outputBefore.allBytes(), "a refused render writes nothing");
            return;
        }
        if (s != kOfxStatOK) return;
        LUMEQ_FUZZ_CHECK(handle == e, "a render succeeds only for the instance's own handle");
        LUMEQ_FUZZ_CHECK(!host_.abortFired(), "a render the host stopped is not reported as done");
        const OfxRectI window = windowAsRead(inArgs);
        LUMEQ_FUZZ_CHECK(sameOutsideWindow(outputBefore, output.pixels(), output.claim, window),
                         "nothing outside the render window and the output's pixels is written");
#if LUMEQ_FUZZ_PIXELSORT
        LUMEQ_FUZZ_CHECK(
            lumeq::test::comparableBytes(output.pixels()) == expectedFrame(*e, sourceBefore, outputBefore, window),
            "the frame reported done is the whole sorted frame");
#endif
    }

    FuzzInput& in_;
    HostileHost& host_;
    OfxPlugin& plugin_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    OfxPlugin* plugin = OfxGetPlugin(0);
    LUMEQ_FUZZ_CHECK(plugin && plugin->mainEntry && plugin->setHost, "the library has its one record");
    LUMEQ_FUZZ_CHECK(OfxGetPlugin(1) == nullptr && OfxGetPlugin(-1) == nullptr, "and no other");

    // Each case starts from a plug-in without suites, whatever the last one
    // left: a load from a host that offers nothing clears them.
    {
        OfxHost empty{nullptr, [](OfxPropertySetHandle, const char*, int) -> const void* { return nullptr; }};
        plugin->setHost(&empty);
        plugin->mainEntry(kOfxActionLoad, nullptr, nullptr, nullptr);
    }
    HostileHost host(in);
    setCurrent(&host);
    plugin->setHost(host.record());
    Session session(in, host, *plugin);
    for (int step = 0; step < 32 && in.remaining() > 0; ++step) session.step();
    session.finish();
    setCurrent(nullptr);
    return 0;
}
