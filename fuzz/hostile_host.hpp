// An OFX host driven by fuzzer bytes, for linking the plug-in frame straight
// into a harness. It keeps its word where breaking it would be the host's own
// memory error (a pointer it hands out points at what it says; an image's
// memory covers the layout it describes, whenever that layout is one a
// plug-in may accept), and breaks it everywhere else: suites missing, calls
// that fail or lie about their status, properties absent, of the wrong type
// or null, odd strings, bounds upside down, strides shorter than a row, huge
// sizes, wrong depths, an abort at any moment.
//
// Handles are checked against the objects the host made, never dereferenced
// blindly, so a plug-in that passes a stale or foreign handle gets
// kOfxStatErrBadHandle. One host is current at a time (setCurrent).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "frame/ofx_abi.hpp"
#include "fuzz/fuzz_input.hpp"
#include "host/image_buffer.hpp"

namespace lumeq::fuzz {

using Value = std::variant<int, double, std::string, void*>;

// How the host answers for one property name, in every property set.
enum class PropMode : uint8_t {
    normal,
    absent,  // gets fail with kOfxStatErrUnknown, sets are dropped
    wrongType,  // values are kept as another type, so typed gets fail
    nullString,  // string gets answer kOfxStatOK with a null pointer
    refusesWrites,  // sets fail and change nothing
    liesAboutStatus,  // every call does its work but answers kOfxStatErrUnknown
    count
};

struct PropertySetObject {
    std::map<std::string, std::vector<Value>, std::less<>> values;
    void set(const std::string& name, Value v) { values[name] = {std::move(v)}; }
};

// What the host says about one image, and the memory behind it.
struct ImageClaim {
    std::optional<std::string> depth, components;  // nullopt: property absent
    bool nullData = false;
    OfxRectI bounds{0, 0, 0, 0};
    int32_t rowBytes = 0;
    int misalign = 0;

    int64_t width() const { return int64_t{bounds.x2} - bounds.x1; }
    int64_t height() const { return int64_t{bounds.y2} - bounds.y1; }
    // What a plug-in may accept: float RGBA, pixels behind it, sizes that are
    // not negative and fit an int32, rows at least a row apart.
    bool acceptable() const;
};

enum class FetchManner : uint8_t { image, fails, okWithNullHandle, count };

struct ClipObject {
    PropertySetObject props;
    FetchManner fetch = FetchManner::image;
    bool handleFails = false;
    ImageClaim claim;
    // Backs an acceptable claim; a small stand-in otherwise, so any use of
    // a refused image's pointer is caught.
    // Bounds of its own from (0, 0): the claim's may lie anywhere on the plane.
    std::unique_ptr<host::ImageBuffer> memory;
    host::ImageBuffer* sharedWith = nullptr;  // the output handed the source's memory
    host::ImageBuffer& pixels() { return sharedWith ? *sharedWith : *memory; }
};

struct ParamObject {
    bool isInt = false;
    int intValue = 0;
    double doubleValue = 0.0;
    PropertySetObject props;
};

struct EffectObject;
struct ParamSetObject {
    EffectObject* owner = nullptr;
};

struct EffectObject {
    bool isInstance = false;
    bool propertySetFails = false;
    // An instance whose property set the host cannot find once it exists
    // (the harness sets propertySetFails from this after the creation).
    bool propertySetFailsAfterCreation = false;
    PropertySetObject props;
    ParamSetObject paramSet;
    std::map<std::string, ClipObject, std::less<>> clips;
    std::map<std::string, ParamObject, std::less<>> params;
};

class HostileHost {
public:
    // Reads the host's manner from `in`: which suites it offers, how each
    // property behaves, how clips and images come. Zero bytes (and an input
    // that has run out) read as a sound host with sound images.
    explicit HostileHost(FuzzInput& in);
    ~HostileHost();
    HostileHost(const HostileHost&) = delete;
    HostileHost& operator=(const HostileHost&) = delete;

    // The record handed to setHost; null when the host gives none.
    OfxHost* record() { return recordMissing_ ? nullptr : &record_; }

    EffectObject descriptor;
    std::unique_ptr<EffectObject> instance;  // made by createInstance()

    // A new instance effect as a host makes it from the descriptor: the
    // controls the plug-in defined, with values read from `in`, and the two
    // clips with images described by `in`.
    EffectObject& createInstance(FuzzInput& in);
    void dropInstance();

    PropertySetObject& newArgs();  // an inArgs or outArgs set living as long as the host

    // Bookkeeping the harness checks.
    int liveImages() const { return liveImages_; }
    int badReleases() const { return badReleases_; }
    void setAbortAfter(int64_t answers) {
        abortAfter_ = answers;
        abortAsked_ = 0;
        abortFired_ = false;
    }
    bool abortFired() const { return abortFired_; }

    PropMode modeOf(const char* name) const;
    // Whether a plug-in can read what the images fetched say of themselves:
    // false when the depth, the components, the data, the bounds or the row
    // stride are absent or of the wrong type (or the strings null), so every
    // image must be refused. (Answers that lie about their status are not
    // judged: taking or refusing such an image are both sound.)
    bool describesImages() const;
    void setMode(const char* name, PropMode mode);

    // Handle lookups; null for anything the host did not make.
    PropertySetObject* propertySet(const void* h) const;
    EffectObject* effect(const void* h) const;
    ClipObject* clip(const void* h) const;
    ParamSetObject* paramSet(const void* h) const;
    ParamObject* param(const void* h) const;

    // The suite calls' own work, by the suites in hostile_host.cpp.
    const void* fetchSuite(const char* name, int version);
    OfxPropertySetHandle fetchImage(ClipObject& clip);
    OfxStatus releaseImage(OfxPropertySetHandle image);
    int abortAnswer();
    void notePropertySet(const PropertySetObject& set) { sets_.insert(&set); }

    // From here on the host behaves: every suite, every property, every
    // handle. A harness uses it to give the plug-in its chance to free what
    // it made before the case ends.
    void behave();

private:
    void readClip(FuzzInput& in, ClipObject& clip, ClipObject* source);

    OfxHost record_{};
    bool recordMissing_ = false;
    PropertySetObject hostProps_;
    std::set<std::string, std::less<>> missingSuites_;
    bool emptyMessageSuite_ = false;
    std::map<std::string, PropMode, std::less<>> modes_;
    std::set<const void*> sets_, effects_, clips_, paramSets_, params_;
    std::vector<std::unique_ptr<PropertySetObject>> args_;
    std::map<const void*, std::unique_ptr<PropertySetObject>> images_;  // handed out, not yet given back
    int liveImages_ = 0;
    int badReleases_ = 0;
    int64_t abortAfter_ = -1;
    std::atomic<int64_t> abortAsked_{0};
    std::atomic<bool> abortFired_{false};
};

void setCurrent(HostileHost* host);

// The host's property suite, for a harness that needs to read a set exactly
// as the plug-in read it.
const OfxPropertySuiteV1& hostilePropertySuite();

// Names a harness passes where the standard expects certain strings: the
// right one, a near miss, and garbage.
std::string oddName(FuzzInput& in, const char* right);

}  // namespace lumeq::fuzz
