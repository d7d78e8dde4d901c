#include "host/property_set.hpp"

#include <algorithm>
#include <mutex>
#include <sstream>

namespace lumeq::host {

namespace {

using StringValue = std::shared_ptr<const std::string>;

// How a suite argument type maps onto the stored type.
template <class T>
struct Slot;
template <>
struct Slot<const char*> {
    using Stored = StringValue;
    static StringValue in(const char* v) { return std::make_shared<const std::string>(v); }
};
template <>
struct Slot<char*> {
    using Stored = StringValue;
    static char* out(const StringValue& v) { return const_cast<char*>(v->c_str()); }
};
template <>
struct Slot<int> {
    using Stored = int;
    static int in(int v) { return v; }
    static int out(int v) { return v; }
};
template <>
struct Slot<double> {
    using Stored = double;
    static double in(double v) { return v; }
    static double out(double v) { return v; }
};
template <>
struct Slot<void*> {
    using Stored = void*;
    static void* in(void* v) { return v; }
    static void* out(void* v) { return v; }
};

template <class T>
bool isNull(T) {
    return false;
}
bool isNull(const char* v) { return v == nullptr; }

std::vector<StringValue> toStringValues(const std::vector<std::string>& values) {
    std::vector<StringValue> out;
    out.reserve(values.size());
    for (const auto& v : values) out.push_back(std::make_shared<const std::string>(v));
    return out;
}

}  // namespace

const char* propertyTypeName(PropertyType type) {
    switch (type) {
        case PropertyType::String: return "string";
        case PropertyType::Int: return "int";
        case PropertyType::Double: return "double";
        case PropertyType::Pointer: return "pointer";
    }
    return "?";
}

PropertySet::PropertySet(std::string what, Access access, Host* host)
    : HandleObject(HandleTag::PropertySet), what_(std::move(what)), access_(access), host_(host) {}

PropertySet::~PropertySet() = default;

PropertySet* PropertySet::fromHandle(OfxPropertySetHandle handle) {
    return HandleObject::from<PropertySet>(handle, HandleTag::PropertySet);
}

void PropertySet::retire(const Values& values) {
    if (const auto* strings = std::get_if<std::vector<StringValue>>(&values)) {
        retired_.insert(retired_.end(), strings->begin(), strings->end());
    }
}

void PropertySet::define(std::string_view name, Values values, Dimension dimension) {
    std::unique_lock lock(mutex_);
    auto it = properties_.find(name);
    if (it == properties_.end()) {
        it = properties_.emplace(std::string(name), Property{}).first;
        order_.emplace_back(name);
    } else {
        retire(it->second.values);
    }
    it->second.dimension = dimension;
    it->second.defaults = values;
    it->second.values = std::move(values);
}

void PropertySet::defineString(std::string_view name, std::string_view value) {
    define(name, std::vector<StringValue>{std::make_shared<const std::string>(value)}, Dimension::Fixed);
}
void PropertySet::defineStrings(std::string_view name, const std::vector<std::string>& values, Dimension dimension) {
    define(name, toStringValues(values), dimension);
}
void PropertySet::defineInt(std::string_view name, int value) {
    define(name, std::vector<int>{value}, Dimension::Fixed);
}
void PropertySet::defineInts(std::string_view name, const std::vector<int>& values, Dimension dimension) {
    define(name, values, dimension);
}
void PropertySet::defineDouble(std::string_view name, double value) {
    define(name, std::vector<double>{value}, Dimension::Fixed);
}
void PropertySet::defineDoubles(std::string_view name, const std::vector<double>& values, Dimension dimension) {
    define(name, values, dimension);
}
void PropertySet::definePointer(std::string_view name, void* value) {
    define(name, std::vector<void*>{value}, Dimension::Fixed);
}

void PropertySet::remove(std::string_view name) {
    std::unique_lock lock(mutex_);
    auto it = properties_.find(name);
    if (it == properties_.end()) return;
    retire(it->second.values);
    properties_.erase(it);
    std::erase(order_, std::string(name));
}

void PropertySet::copyFrom(const PropertySet& other) {
    if (&other == this) return;
    std::shared_lock theirs(other.mutex_);
    std::unique_lock ours(mutex_);
    for (const auto& name : other.order_) {
        const Property& property = other.properties_.find(name)->second;
        auto it = properties_.find(name);
        if (it == properties_.end()) {
            properties_.emplace(name, property);
            order_.push_back(name);
        } else {
            retire(it->second.values);
            it->second = property;
        }
    }
}

const PropertySet::Property* PropertySet::find(std::string_view name) const {
    auto it = properties_.find(name);
    return it == properties_.end() ? nullptr : &it->second;
}
PropertySet::Property* PropertySet::find(std::string_view name) {
    auto it = properties_.find(name);
    return it == properties_.end() ? nullptr : &it->second;
}

template <class Stored>
PropertySet::Property* PropertySet::findForPluginWrite(std::string_view name, bool writable) {
    if (Property* property = find(name)) return property;
    if (access_ != Access::Open || !writable) return nullptr;
    Property declared{Dimension::Variable, std::vector<Stored>{}, std::vector<Stored>{}};
    order_.emplace_back(name);
    return &properties_.emplace(std::string(name), std::move(declared)).first->second;
}

template <class Stored, class In>
OfxStatus PropertySet::store(std::string_view name, int index, In value, bool fromPlugin) {
    std::unique_lock lock(mutex_);
    // A first write must start the list.
    const bool opens = fromPlugin && access_ == Access::Open;
    Property* property = fromPlugin ? findForPluginWrite<Stored>(name, index == 0) : find(name);
    if (property == nullptr) return opens ? kOfxStatErrBadIndex : kOfxStatErrUnknown;
    auto* values = std::get_if<std::vector<Stored>>(&property->values);
    if (values == nullptr) return kOfxStatErrValue;
    if (index < 0) return kOfxStatErrBadIndex;
    const auto at = static_cast<std::size_t>(index);
    if (at < values->size()) {
        if constexpr (std::is_same_v<Stored, StringValue>) retired_.push_back((*values)[at]);
        (*values)[at] = std::move(value);
    } else if (at == values->size() && property->dimension == Dimension::Variable) {
        values->push_back(std::move(value));
    } else {
        return kOfxStatErrBadIndex;
    }
    if (fromPlugin) pluginWrites_.emplace_back(name);
    return kOfxStatOK;
}

OfxStatus PropertySet::setString(std::string_view name, std::string_view value, int index) {
    return store<StringValue>(name, index, std::make_shared<const std::string>(value), false);
}
OfxStatus PropertySet::setInt(std::string_view name, int value, int index) {
    return store<int>(name, index, value, false);
}
OfxStatus PropertySet::setDouble(std::string_view name, double value, int index) {
    return store<double>(name, index, value, false);
}
OfxStatus PropertySet::setPointer(std::string_view name, void* value, int index) {
    return store<void*>(name, index, value, false);
}

bool PropertySet::has(std::string_view name) const {
    std::shared_lock lock(mutex_);
    return find(name) != nullptr;
}

std::optional<PropertyType> PropertySet::type(std::string_view name) const {
    std::shared_lock lock(mutex_);
    const Property* property = find(name);
    if (property == nullptr) return std::nullopt;
    return static_cast<PropertyType>(property->values.index());
}

int PropertySet::dimension(std::string_view name) const {
    std::shared_lock lock(mutex_);
    const Property* property = find(name);
    if (property == nullptr) return -1;
    return std::visit([](const auto& v) { return static_cast<int>(v.size()); }, property->values);
}

namespace {
template <class Stored, class Map, class Out>
std::optional<Out> readOne(const Map* property, int index, Out (*convert)(const Stored&)) {
    if (property == nullptr || index < 0) return std::nullopt;
    const auto* values = std::get_if<std::vector<Stored>>(&property->values);
    if (values == nullptr || static_cast<std::size_t>(index) >= values->size()) return std::nullopt;
    return convert((*values)[static_cast<std::size_t>(index)]);
}
}  // namespace

std::optional<std::string> PropertySet::getString(std::string_view name, int index) const {
    std::shared_lock lock(mutex_);
    return readOne<StringValue>(
        find(name), index, +[](const StringValue& v) { return std::string(*v); });
}
std::optional<int> PropertySet::getInt(std::string_view name, int index) const {
    std::shared_lock lock(mutex_);
    return readOne<int>(
        find(name), index, +[](const int& v) { return v; });
}
std::optional<double> PropertySet::getDouble(std::string_view name, int index) const {
    std::shared_lock lock(mutex_);
    return readOne<double>(
        find(name), index, +[](const double& v) { return v; });
}
std::optional<void*> PropertySet::getPointer(std::string_view name, int index) const {
    std::shared_lock lock(mutex_);
    return readOne<void*>(
        find(name), index, +[](void* const& v) { return v; });
}

std::vector<std::string> PropertySet::getStrings(std::string_view name) const {
    std::shared_lock lock(mutex_);
    std::vector<std::string> out;
    if (const Property* property = find(name)) {
        if (const auto* values = std::get_if<std::vector<StringValue>>(&property->values)) {
            for (const auto& v : *values) out.push_back(*v);
        }
    }
    return out;
}
std::vector<int> PropertySet::getInts(std::string_view name) const {
    std::shared_lock lock(mutex_);
    const Property* property = find(name);
    const auto* values = property ? std::get_if<std::vector<int>>(&property->values) : nullptr;
    return values ? *values : std::vector<int>{};
}
std::vector<double> PropertySet::getDoubles(std::string_view name) const {
    std::shared_lock lock(mutex_);
    const Property* property = find(name);
    const auto* values = property ? std::get_if<std::vector<double>>(&property->values) : nullptr;
    return values ? *values : std::vector<double>{};
}

std::vector<std::string> PropertySet::names() const {
    std::shared_lock lock(mutex_);
    return order_;
}

std::vector<std::string> PropertySet::pluginWrites() const {
    std::shared_lock lock(mutex_);
    return pluginWrites_;
}

std::string PropertySet::describe() const {
    std::shared_lock lock(mutex_);
    std::ostringstream out;
    for (const auto& name : order_) {
        out << name << " =";
        std::visit(
            [&](const auto& values) {
                const char* sep = " ";
                for (const auto& v : values) {
                    using V = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<V, StringValue>) {
                        out << sep << '"' << *v << '"';
                    } else {
                        out << sep << v;
                    }
                    sep = ", ";
                }
            },
            properties_.find(name)->second.values);
        out << '\n';
    }
    return out.str();
}

// --- The suite's side.

template <class T>
OfxStatus PropertySet::suiteSet(const char* name, int index, T value) {
    if (name == nullptr || isNull(value)) return kOfxStatErrValue;
    if (access_ == Access::ReadOnly) return has(name) ? kOfxStatErrValue : kOfxStatErrUnknown;
    return store<typename Slot<T>::Stored>(name, index, Slot<T>::in(value), true);
}

template <class T>
OfxStatus PropertySet::suiteSetN(const char* name, int count, const T* values) {
    using Stored = typename Slot<T>::Stored;
    if (name == nullptr) return kOfxStatErrValue;
    if (access_ == Access::ReadOnly) return has(name) ? kOfxStatErrValue : kOfxStatErrUnknown;
    std::unique_lock lock(mutex_);
    const bool valid = count >= 0 && (count == 0 || values != nullptr) &&
                       std::none_of(values, values + std::max(count, 0), [](const T& v) { return isNull(v); });
    Property* property = findForPluginWrite<Stored>(name, valid);
    if (property == nullptr) {
        if (access_ != Access::Open || valid) return kOfxStatErrUnknown;
        return count < 0 ? kOfxStatErrBadIndex : kOfxStatErrValue;
    }
    auto* stored = std::get_if<std::vector<Stored>>(&property->values);
    if (stored == nullptr) return kOfxStatErrValue;
    if (count < 0) return kOfxStatErrBadIndex;
    if (count > 0 && values == nullptr) return kOfxStatErrValue;
    for (int i = 0; i < count; ++i) {
        if (isNull(values[i])) return kOfxStatErrValue;
    }
    const auto n = static_cast<std::size_t>(count);
    if (property->dimension == Dimension::Fixed && n > stored->size()) return kOfxStatErrBadIndex;
    if (property->dimension == Dimension::Variable) {
        retire(property->values);
        stored->resize(n);
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            if constexpr (std::is_same_v<Stored, StringValue>) retired_.push_back((*stored)[i]);
        }
    }
    for (std::size_t i = 0; i < n; ++i) (*stored)[i] = Slot<T>::in(values[i]);
    pluginWrites_.emplace_back(name);
    return kOfxStatOK;
}

template <class T>
OfxStatus PropertySet::suiteGet(const char* name, int index, T* value) const {
    using Stored = typename Slot<T>::Stored;
    if (name == nullptr || value == nullptr) return kOfxStatErrValue;
    std::shared_lock lock(mutex_);
    const Property* property = find(name);
    if (property == nullptr) return kOfxStatErrUnknown;
    const auto* stored = std::get_if<std::vector<Stored>>(&property->values);
    if (stored == nullptr) return kOfxStatErrValue;
    if (index < 0 || static_cast<std::size_t>(index) >= stored->size()) return kOfxStatErrBadIndex;
    *value = Slot<T>::out((*stored)[static_cast<std::size_t>(index)]);
    return kOfxStatOK;
}

template <class T>
OfxStatus PropertySet::suiteGetN(const char* name, int count, T* values) const {
    using Stored = typename Slot<T>::Stored;
    if (name == nullptr) return kOfxStatErrValue;
    std::shared_lock lock(mutex_);
    const Property* property = find(name);
    if (property == nullptr) return kOfxStatErrUnknown;
    const auto* stored = std::get_if<std::vector<Stored>>(&property->values);
    if (stored == nullptr) return kOfxStatErrValue;
    if (count < 0 || static_cast<std::size_t>(count) > stored->size()) return kOfxStatErrBadIndex;
    if (count > 0 && values == nullptr) return kOfxStatErrValue;
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) values[i] = Slot<T>::out((*stored)[i]);
    return kOfxStatOK;
}

OfxStatus PropertySet::suiteReset(const char* name) {
    if (name == nullptr) return kOfxStatErrValue;
    if (access_ == Access::ReadOnly) return has(name) ? kOfxStatErrValue : kOfxStatErrUnknown;
    std::unique_lock lock(mutex_);
    Property* property = find(name);
    if (property == nullptr) return kOfxStatErrUnknown;
    retire(property->values);
    property->values = property->defaults;
    pluginWrites_.emplace_back(name);
    return kOfxStatOK;
}

OfxStatus PropertySet::suiteDimension(const char* name, int* count) const {
    if (name == nullptr || count == nullptr) return kOfxStatErrValue;
    const int n = dimension(name);
    if (n < 0) return kOfxStatErrUnknown;
    *count = n;
    return kOfxStatOK;
}

template OfxStatus PropertySet::suiteSet<const char*>(const char*, int, const char*);
template OfxStatus PropertySet::suiteSet<int>(const char*, int, int);
template OfxStatus PropertySet::suiteSet<double>(const char*, int, double);
template OfxStatus PropertySet::suiteSet<void*>(const char*, int, void*);
template OfxStatus PropertySet::suiteSetN<const char*>(const char*, int, const char* const*);
template OfxStatus PropertySet::suiteSetN<int>(const char*, int, const int*);
template OfxStatus PropertySet::suiteSetN<double>(const char*, int, const double*);
template OfxStatus PropertySet::suiteSetN<void*>(const char*, int, void* const*);
template OfxStatus PropertySet::suiteGet<char*>(const char*, int, char**) const;
template OfxStatus PropertySet::suiteGet<int>(const char*, int, int*) const;
template OfxStatus PropertySet::suiteGet<double>(const char*, int, double*) const;
template OfxStatus PropertySet::suiteGet<void*>(const char*, int, void**) const;
template OfxStatus PropertySet::suiteGetN<char*>(const char*, int, char**) const;
template OfxStatus PropertySet::suiteGetN<int>(const char*, int, int*) const;
template OfxStatus PropertySet::suiteGetN<double>(const char*, int, double*) const;
template OfxStatus PropertySet::suiteGetN<void*>(const char*, int, void**) const;

}  // namespace lumeq::host
