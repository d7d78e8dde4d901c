// A typed, multi-dimensional OFX property set, as the property suite serves it
// to a plug-in and as tests and tools read it back.
//
// Every property is declared by the host with a type and a dimension (fixed, or
// variable for lists such as choice entries); the plug-in can only touch
// declared properties, so a misspelt name comes back as kOfxStatErrUnknown.
// Strings handed to the plug-in are immutable and kept by the set until it is
// destroyed, so a string pointer stays valid even if the property is set again.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "frame/ofx_abi.hpp"
#include "host/handle_object.hpp"

namespace lumeq::host {

class Host;

enum class PropertyType { String, Int, Double, Pointer };
const char* propertyTypeName(PropertyType type);

// Fixed: the declared values give the dimension. Variable: the plug-in may grow
// the list one index at a time (or set it whole with the N setters).
enum class Dimension { Fixed, Variable };

class PropertySet : public HandleObject {
public:
    // ReadOnly sets (the host's description, images, inArgs) refuse every write
    // from the plug-in with kOfxStatErrValue; the host may still write them.
    // Open sets also take plug-in writes to names the host never declared: the
    // first write declares a variable list of the written type (test hosts that
    // record whatever a plug-in stores).
    enum class Access { PluginWritable, ReadOnly, Open };

    // `what` names the set in error reports ("effect descriptor", "render inArgs").
    explicit PropertySet(std::string what = "properties", Access access = Access::PluginWritable, Host* host = nullptr);
    ~PropertySet();

    OfxPropertySetHandle handle() { return static_cast<OfxPropertySetHandle>(opaque()); }
    static PropertySet* fromHandle(OfxPropertySetHandle handle);

    const std::string& what() const { return what_; }
    Host* host() const { return host_; }
    Access access() const { return access_; }

    // --- Host side: declare (or redeclare) a property with its values.
    void defineString(std::string_view name, std::string_view value);
    void defineStrings(std::string_view name, const std::vector<std::string>& values,
                       Dimension dimension = Dimension::Variable);
    void defineInt(std::string_view name, int value);
    void defineInts(std::string_view name, const std::vector<int>& values, Dimension dimension = Dimension::Fixed);
    void defineDouble(std::string_view name, double value);
    void defineDoubles(std::string_view name, const std::vector<double>& values,
                       Dimension dimension = Dimension::Fixed);
    void definePointer(std::string_view name, void* value);
    void remove(std::string_view name);
    // Copies every property (declaration and current values) of `other`.
    void copyFrom(const PropertySet& other);

    // Host-side writes of one value of a declared property; same status codes as the
    // suite, but ReadOnly does not apply and nothing is logged.
    OfxStatus setString(std::string_view name, std::string_view value, int index = 0);
    OfxStatus setInt(std::string_view name, int value, int index = 0);
    OfxStatus setDouble(std::string_view name, double value, int index = 0);
    OfxStatus setPointer(std::string_view name, void* value, int index = 0);

    // --- Reading back: nullopt (or an empty list) when the property is unknown,
    // of another type, or the index is out of range.
    bool has(std::string_view name) const;
    std::optional<PropertyType> type(std::string_view name) const;
    int dimension(std::string_view name) const;  // -1 when unknown
    std::optional<std::string> getString(std::string_view name, int index = 0) const;
    std::optional<int> getInt(std::string_view name, int index = 0) const;
    std::optional<double> getDouble(std::string_view name, int index = 0) const;
    std::optional<void*> getPointer(std::string_view name, int index = 0) const;
    std::vector<std::string> getStrings(std::string_view name) const;
    std::vector<int> getInts(std::string_view name) const;
    std::vector<double> getDoubles(std::string_view name) const;
    // Names in the order they were first declared.
    std::vector<std::string> names() const;
    // Names of the properties the plug-in wrote, once per write, in order.
    std::vector<std::string> pluginWrites() const;
    // One line per property, "name = value, value" (for listings and failure messages).
    std::string describe() const;

    // --- The property suite's side (what a plug-in reaches through the C ABI).
    template <class T>
    OfxStatus suiteSet(const char* name, int index, T value);  // T: const char*, int, double, void*
    template <class T>
    OfxStatus suiteSetN(const char* name, int count, const T* values);
    template <class T>
    OfxStatus suiteGet(const char* name, int index, T* value) const;  // T: char*, int, double, void*
    template <class T>
    OfxStatus suiteGetN(const char* name, int count, T* values) const;
    OfxStatus suiteReset(const char* name);
    OfxStatus suiteDimension(const char* name, int* count) const;

private:
    using StringValue = std::shared_ptr<const std::string>;
    using Values = std::variant<std::vector<StringValue>, std::vector<int>, std::vector<double>, std::vector<void*>>;
    struct Property {
        Dimension dimension = Dimension::Fixed;
        Values values;
        Values defaults;
    };

    void define(std::string_view name, Values values, Dimension dimension);
    const Property* find(std::string_view name) const;
    Property* find(std::string_view name);
    // The property a plug-in write goes to: in an Open set, declared by a first
    // write that will succeed (`writable`).
    template <class Stored>
    Property* findForPluginWrite(std::string_view name, bool writable);
    template <class Stored, class In>
    OfxStatus store(std::string_view name, int index, In value, bool fromPlugin);
    void retire(const Values& values);

    std::string what_;
    Access access_;
    Host* host_;
    mutable std::shared_mutex mutex_;
    std::map<std::string, Property, std::less<>> properties_;
    std::vector<std::string> order_;
    std::vector<std::string> pluginWrites_;
    // Strings replaced since they may have been handed out; freed with the set.
    std::vector<StringValue> retired_;
};

}  // namespace lumeq::host
