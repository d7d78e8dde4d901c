// A very small in-process stand-in for an OFX host, enough to drive the frame
// directly: typed properties, clips whose image fetch a test scripts, double
// and int parameters, an abort answer, and logs of what the frame asked for.
#pragma once

#include <map>
#include <string>
#include <variant>
#include <vector>

#include "frame/ofx_abi.hpp"

namespace lumeq::test {

using PropValue = std::variant<int, double, std::string, void*>;

struct FakeProps {
    std::map<std::string, std::vector<PropValue>> values;

    void set(const std::string& name, PropValue value) { values[name] = {std::move(value)}; }
    bool has(const std::string& name) const { return values.count(name) != 0; }
    template <class T>
    T get(const std::string& name, std::size_t index = 0) const {
        return std::get<T>(values.at(name).at(index));
    }
    OfxPropertySetHandle handle() { return reinterpret_cast<OfxPropertySetHandle>(this); }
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
