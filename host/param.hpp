// Parameters (controls) as the parameter suite serves them: a descriptor per
// control while the plug-in describes itself, then one value per instance.
// A control holds one value, or keyframes set by the host (an animated control
// of a loaded project): doubles are interpolated linearly between keys, the
// other kinds hold the last key's value. The time the plug-in asked for is
// recorded so a test can check it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/ofx_abi.hpp"
#include "host/handle_object.hpp"
#include "host/property_set.hpp"

namespace lumeq::host {

class Effect;
class Host;

enum class ParamKind { Choice, Double, Boolean, Integer };
const char* paramKindName(ParamKind kind);
// The kind for an OFX parameter type name; nullopt for types this host does not offer.
std::optional<ParamKind> paramKindFromType(std::string_view type);

// What the plug-in declared about one control, read from its descriptor; enough
// for a tool to print every control.
struct ParamInfo {
    std::string name;
    ParamKind kind = ParamKind::Double;
    std::string type;  // "OfxParamTypeChoice", ...
    std::string label;
    double defaultValue = 0;  // the index for a choice, 0 or 1 for a boolean
    double min = 0, max = 0, displayMin = 0, displayMax = 0;  // double and integer controls
    std::vector<std::string> entries;  // choices
    bool animates = true;
    std::string hint;  // the tooltip ("OfxParamPropHint"); empty when none
};

struct ParamKey {
    double time;
    double value;
};

class Param : public HandleObject {
public:
    // A descriptor (instance false) or an instance's control made from one.
    Param(Host& host, std::string name, ParamKind kind, std::string type, bool instance);

    OfxParamHandle handle() { return static_cast<OfxParamHandle>(opaque()); }
    static Param* fromHandle(OfxParamHandle handle);

    const std::string& name() const { return name_; }
    ParamKind kind() const { return kind_; }
    const std::string& type() const { return type_; }
    bool isInstance() const { return instance_; }
    PropertySet& properties() { return properties_; }
    const PropertySet& properties() const { return properties_; }
    ParamInfo info() const;

    // The value (a choice's index, a boolean's 0 or 1, as a double for every kind).
    double value() const;
    int intValue() const;
    // Host-side write: no range check and no notification (a loaded project, a test
    // setting odd values such as NaN). Integral kinds take the value truncated.
    void setValue(double value);
    // A write from the plug-in: kOfxStatErrValue for a value outside the declared
    // range (a choice index past the entries, a boolean other than 0 or 1, a double
    // outside min..max or NaN), which leaves the value as it was.
    OfxStatus pluginSetValue(double value);
    // Resets the value to the declared default.
    void resetToDefault();

    // Host-side animation: the keys, sorted here by time; none leaves the
    // control at value() at every time. No range check, no notification.
    void setKeys(std::vector<ParamKey> keys);
    std::vector<ParamKey> keys() const;
    // What paramGetValueAtTime answers (integral kinds truncated by the reader).
    double valueAt(double time) const;

    // The time of the last paramGetValueAtTime, and how many value reads there were.
    double lastTimeAsked() const { return lastTime_.load(); }
    std::uint64_t readCount() const { return reads_.load(); }
    void noteRead(std::optional<double> time);

    // The effect (descriptor or instance) whose parameter set holds this control.
    Effect* owner() const { return owner_; }
    void setOwner(Effect* owner) { owner_ = owner; }
    Host& host() const { return host_; }

private:
    Host& host_;
    std::string name_;
    ParamKind kind_;
    std::string type_;
    bool instance_;
    PropertySet properties_;
    Effect* owner_ = nullptr;
    std::atomic<double> value_{0.0};
    mutable std::mutex keysMutex_;
    std::vector<ParamKey> keys_;
    std::atomic<double> lastTime_{0.0};
    std::atomic<std::uint64_t> reads_{0};
};

class ParamSet : public HandleObject {
public:
    ParamSet(Host& host, Effect& owner);

    OfxParamSetHandle handle() { return static_cast<OfxParamSetHandle>(opaque()); }
    static ParamSet* fromHandle(OfxParamSetHandle handle);

    PropertySet& properties() { return properties_; }
    Effect& owner() const { return owner_; }
    // Controls in the order the plug-in defined them.
    const std::vector<std::unique_ptr<Param>>& params() const { return params_; }
    Param* find(std::string_view name) const;
    // paramDefine's work: kOfxStatErrExists for a taken name.
    OfxStatus define(ParamKind kind, std::string_view type, std::string_view name, Param** out);
    // Instance controls made from a descriptor's, with their default values.
    void instantiateFrom(const ParamSet& descriptors);

private:
    Host& host_;
    Effect& owner_;
    PropertySet properties_;
    std::vector<std::unique_ptr<Param>> params_;
};

}  // namespace lumeq::host
