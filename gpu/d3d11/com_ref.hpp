// Holds one reference to a COM interface (a Direct3D object) and releases it
// exactly once. Emptying sets the holder to null before the object is
// released, so nothing can reach an object that is going away; a creating
// call writes through put(), which empties the holder first.
#pragma once

#include <utility>

namespace lumeq::gpu::d3d11 {

template <class T>
class ComRef {
public:
    ComRef() = default;
    // Takes over a reference that the caller already owns.
    explicit ComRef(T* adopted) noexcept : object_(adopted) {}
    ~ComRef() { reset(); }

    ComRef(ComRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    // The new reference is stored before the old one is released.
    ComRef& operator=(ComRef&& other) noexcept {
        if (this != &other) {
            T* old = std::exchange(object_, std::exchange(other.object_, nullptr));
            if (old) old->Release();
        }
        return *this;
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;

    void reset() noexcept {
        if (T* old = std::exchange(object_, nullptr)) old->Release();
    }
    // For a creating call's out-parameter.
    T** put() noexcept {
        reset();
        return &object_;
    }

    T* get() const noexcept { return object_; }
    T* operator->() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

}  // namespace lumeq::gpu::d3d11
