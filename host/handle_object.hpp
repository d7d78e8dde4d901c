// Common base of every object the host hands to a plug-in as an OFX handle.
// The tag lets each suite refuse a handle of the wrong kind (an effect passed
// where a property set is expected, say) with kOfxStatErrBadHandle instead of
// reading the object as something it is not.
#pragma once

#include <cstdint>

namespace lumeq::host {

enum class HandleTag : std::uint32_t {
    PropertySet = 0x50524f50,  // "PROP"
    Effect = 0x45464654,  // "EFFT"
    Clip = 0x434c4950,  // "CLIP"
    ParamSet = 0x50534554,  // "PSET"
    Param = 0x5041524d,  // "PARM"
};

class HandleObject {
public:
    explicit HandleObject(HandleTag tag) : tag_(tag) {}
    HandleObject(const HandleObject&) = delete;
    HandleObject& operator=(const HandleObject&) = delete;

    // The object behind an opaque handle when it carries the expected tag, else null.
    template <class T>
    static T* from(const void* handle, HandleTag tag) {
        if (handle == nullptr) return nullptr;
        auto* object = static_cast<HandleObject*>(const_cast<void*>(handle));
        return object->tag_ == tag ? static_cast<T*>(object) : nullptr;
    }

protected:
    ~HandleObject() = default;
    void* opaque() { return static_cast<HandleObject*>(this); }

private:
    HandleTag tag_;
};

}  // namespace lumeq::host
