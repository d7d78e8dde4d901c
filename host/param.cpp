/*
 * Turns a plug-in's control definitions into instance controls and answers for their values.
 * ParamSet::define builds a descriptor; instantiateFrom copies each descriptor's properties into a
 * new control and then takes the default from them. A control has two sources: an atomic value,
 * and a key list under keysMutex_ that valueAt prefers once it is not empty. Plug-in writes are
 * checked before they are stored, host writes are not.
 */
#include "host/param.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/effect.hpp"
#include "host/host.hpp"
#include "host/ofx_host_names.hpp"
#include "host/standard_properties.hpp"

namespace lumeq::host {

const char* paramKindName(ParamKind kind) {
    switch (kind) {
        case ParamKind::Choice: return "choice";
        case ParamKind::Double: return "double";
        case ParamKind::Boolean: return "boolean";
        case ParamKind::Integer: return "integer";
    }
    return "?";
}

std::optional<ParamKind> paramKindFromType(std::string_view type) {
    if (type == kOfxParamTypeChoice) return ParamKind::Choice;
    if (type == kOfxParamTypeDouble) return ParamKind::Double;
    if (type == kOfxParamTypeBoolean) return ParamKind::Boolean;
    if (type == kOfxParamTypeInteger) return ParamKind::Integer;
    return std::nullopt;
}

// The property set's label is built from name_, because `name` has been moved from by then. This
// relies on name_ being declared before properties_.
Param::Param(Host& host, std::string name, ParamKind kind, std::string type, bool instance)
    : HandleObject(HandleTag::Param), host_(host), name_(std::move(name)), kind_(kind), type_(std::move(type)),
      instance_(instance), properties_((instance ? "control \"" : "control descriptor \"") + name_ + "\"",
                                       PropertySet::Access::PluginWritable, &host) {}

Param* Param::fromHandle(OfxParamHandle handle) { return HandleObject::from<Param>(handle, HandleTag::Param); }

namespace {
// A numeric property of either type, as a double.
double numberOf(const PropertySet& p, const char* name, double fallback) {
    if (auto d = p.getDouble(name)) return *d;
    if (auto i = p.getInt(name)) return *i;
    return fallback;
}
}  // namespace

ParamInfo Param::info() const {
    ParamInfo info;
    info.name = name_;
    info.kind = kind_;
    info.type = type_;
    // A control without a label shows its name.
    info.label = properties_.getString(kOfxPropLabel).value_or(name_);
    info.defaultValue = numberOf(properties_, kOfxParamPropDefault, 0);
    info.min = numberOf(properties_, kOfxParamPropMin, 0);
    info.max = numberOf(properties_, kOfxParamPropMax, 0);
    info.displayMin = numberOf(properties_, kOfxParamPropDisplayMin, 0);
    info.displayMax = numberOf(properties_, kOfxParamPropDisplayMax, 0);
    info.entries = properties_.getStrings(kOfxParamPropChoiceOption);
    info.animates = properties_.getInt(kOfxParamPropAnimates).value_or(1) != 0;
    info.hint = properties_.getString(kOfxParamPropHint).value_or("");
    if (kind_ == ParamKind::Choice) {
        info.min = 0;
        // Four entries give a maximum of 3. The empty case is apart because size() - 1 would wrap
        // to a huge unsigned number.
        info.max = info.displayMax = info.entries.empty() ? 0 : static_cast<double>(info.entries.size() - 1);
    } else if (kind_ == ParamKind::Boolean) {
        info.min = info.displayMin = 0;
        info.max = info.displayMax = 1;
    }
    return info;
}

double Param::value() const { return value_.load(); }

int Param::intValue() const {
    const double v = value_.load();
    // Converting NaN or an infinity to int is undefined in C++, so both read as 0; 2.9 reads as 2.
    return std::isfinite(v) ? static_cast<int>(v) : 0;
}

void Param::setValue(double value) {
    // Rounds toward zero: 2.7 becomes 2 and -2.7 becomes -2. NaN and infinities are stored as they
    // are.
    if (kind_ != ParamKind::Double && std::isfinite(value)) value = std::trunc(value);
    value_.store(value);
}

OfxStatus Param::pluginSetValue(double value) {
    bool valid = false;
    switch (kind_) {
        case ParamKind::Choice: {
            const auto entries = static_cast<double>(properties_.dimension(kOfxParamPropChoiceOption));
            // The upper bound is exclusive: three entries admit indexes below 3, and a choice
            // without entries refuses every value.
            valid = value >= 0 && value < entries;
            break;
        }
        case ParamKind::Boolean: valid = value == 0 || value == 1; break;
        case ParamKind::Integer:
        case ParamKind::Double:
            // NaN fails both comparisons and is refused. A limit that was not declared counts as
            // infinite here, whereas info() reports it as 0.
            valid = value >= numberOf(properties_, kOfxParamPropMin, -HUGE_VAL) &&
                    value <= numberOf(properties_, kOfxParamPropMax, HUGE_VAL);
            break;
    }
    if (!valid) return kOfxStatErrValue;
    value_.store(value);
    return kOfxStatOK;
}

void Param::resetToDefault() { setValue(numberOf(properties_, kOfxParamPropDefault, 0)); }

void Param::setKeys(std::vector<ParamKey> keys) {
    // valueAt's binary search needs this order. The sort is stable, so keys at the same time keep
    // the order given, and it runs before the lock so that readers wait only for the move.
    std::ranges::stable_sort(keys, {}, &ParamKey::time);
    std::lock_guard lock(keysMutex_);
    keys_ = std::move(keys);
}

std::vector<ParamKey> Param::keys() const {
    std::lock_guard lock(keysMutex_);
    return keys_;
}

double Param::valueAt(double time) const {
    std::lock_guard lock(keysMutex_);
    if (keys_.empty()) return value_.load();
    // These two returns hold the end values outside the keys, and they leave the search below a
    // time with a key on either side.
    if (time <= keys_.front().time) return keys_.front().value;
    if (time >= keys_.back().time) return keys_.back().value;
    // The first key after `time`, and the one at or before it.
    const auto next = std::ranges::upper_bound(keys_, time, {}, &ParamKey::time);
    const ParamKey& a = *(next - 1);
    const ParamKey& b = *next;
    if (kind_ != ParamKind::Double) return a.value;
    // With keys 0 at time 10 and 5 at time 20, time 14 gives 0 + 5 * 0.4 = 2. The divisor is not
    // zero, since b lies after `time` and a does not.
    return a.value + (b.value - a.value) * ((time - a.time) / (b.time - a.time));
}

void Param::noteRead(std::optional<double> time) {
    // A read without a time still counts but keeps the last time asked.
    if (time) lastTime_.store(*time);
    ++reads_;
}

ParamSet::ParamSet(Host& host, Effect& owner)
    : HandleObject(HandleTag::ParamSet), host_(host), owner_(owner),
      properties_("parameter set", PropertySet::Access::PluginWritable, &host) {}

ParamSet* ParamSet::fromHandle(OfxParamSetHandle handle) {
    return HandleObject::from<ParamSet>(handle, HandleTag::ParamSet);
}

Param* ParamSet::find(std::string_view name) const {
    for (const auto& p : params_) {
        if (p->name() == name) return p.get();
    }
    return nullptr;
}

OfxStatus ParamSet::define(ParamKind kind, std::string_view type, std::string_view name, Param** out) {
    // A taken name leaves *out untouched.
    if (find(name) != nullptr) return kOfxStatErrExists;
    auto param = std::make_unique<Param>(host_, std::string(name), kind, std::string(type), false);
    defineParamDescriptorProperties(param->properties(), name, kind, type);
    param->setOwner(&owner_);
    *out = param.get();
    // *out is set before this move, which leaves `param` null. The pointer stays valid as params_
    // grows, because the vector relocates the owning pointers and not the controls.
    params_.push_back(std::move(param));
    return kOfxStatOK;
}

void ParamSet::instantiateFrom(const ParamSet& descriptors) {
    properties_.copyFrom(descriptors.properties_);
    for (const auto& d : descriptors.params()) {
        auto param = std::make_unique<Param>(host_, d->name(), d->kind(), d->type(), true);
        param->properties().copyFrom(d->properties());
        param->properties().defineString(kOfxPropType, names::kOfxTypeParameterInstance);
        param->setOwner(&owner_);
        // Must follow the property copy, which brings the declared default. Keys are not taken
        // over from the descriptor.
        param->resetToDefault();
        params_.push_back(std::move(param));
    }
}

}  // namespace lumeq::host
