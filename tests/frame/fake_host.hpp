// A very small in-process stand-in for an OFX host, enough to drive the frame
// directly: typed properties, clips whose image fetch a test scripts, double
// and int parameters, an abort answer, and logs of what the frame asked for.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "frame/ofx_abi.hpp"
#include "host/property_set.hpp"

namespace lumeq::test {

using PropValue = std::variant<int, double, std::string, void*>;

// The host library's property store, open to whatever the frame writes, with
// the few test-side shorthands these tests read and script it through.
struct FakeProps : host::PropertySet {
    FakeProps() : host::PropertySet("fake properties", Access::Open) {}

    // Declares `name` with this one value (of any type), replacing what was there.
    void set(const std::string& name, const PropValue& value);
    // Throws std::out_of_range when the property is missing, of another type or
    // shorter than `index`: a test that reads what was never written fails loudly.
    template <class T>
    T get(const std::string& name, int index = 0) const {
        std::optional<T> value;
        if constexpr (std::is_same_v<T, int>) value = getInt(name, index);
        if constexpr (std::is_same_v<T, double>) value = getDouble(name, index);
        if constexpr (std::is_same_v<T, std::string>) value = getString(name, index);
        if constexpr (std::is_same_v<T, void*>) value = getPointer(name, index);
        if (!value) throw std::out_of_range("no " + name + "[" + std::to_string(index) + "] of that type");
        return *value;
    }
    bool empty() const { return names().empty(); }
    void clear();
};

struct FakeClip {
    FakeProps props;
    OfxStatus fetchStatus = kOfxStatOK;
    FakeProps* image = nullptr;  // what clipGetImage hands out (may be null)
};

struct FakeParam {
    bool isDouble = true;
    double doubleValue = 0.0;
    int intValue = 0;
    unsigned int keys = 0;  // keyframes, for paramGetNumKeys
};

struct FakeEffect {
    FakeProps props;
    std::map<std::string, FakeClip> clips;
    std::map<std::string, FakeParam> params;
    int abortAnswer = 0;
    OfxImageEffectHandle handle() { return reinterpret_cast<OfxImageEffectHandle>(this); }
};

struct FakeHost {
    FakeHost();
    ~FakeHost();
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    OfxHost record{};
    FakeProps hostProps;
    bool offerProperty = true, offerImageEffect = true, offerParameter = true;
    bool offerMessage = false;  // most hosts of these tests have no message suite

    struct Message {
        void* handle;
        std::string type, id, text;
        bool operator==(const Message&) const = default;
    };
    std::vector<Message> messages;  // posted through the message suite

    // Logs.
    std::vector<std::pair<std::string, int>> fetched;  // suite name, version
    std::vector<OfxPropertySetHandle> released;  // images given back, in order
    std::vector<std::string> paramReads;  // names looked up by the frame
    OfxImageEffectHandle abortAskedFor = nullptr;

    // Set to make clipGetHandle throw (a host callback that fails midway).
    bool throwInClipGetHandle = false;
    // Set to make the host refuse every pointer a plug-in stores.
    bool refusePointerWrites = false;
};

// The host that the suites' functions report to; the last one constructed.
FakeHost& currentHost();

}  // namespace lumeq::test
