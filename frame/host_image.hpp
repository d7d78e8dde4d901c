// A clip's image fetched from the host for one render, and the two small
// queries render actions need besides (premultiplication, abort).
#pragma once

#include <cstdint>

#include "frame/image_layout.hpp"
#include "frame/ofx_abi.hpp"

namespace lumeq {

// Accepted only as 32-bit float RGBA with a non-null pixel pointer, a size from
// 0 to INT32_MAX on each axis and rows at least a pixel row apart (either sign):
// the shared layout rule (image_layout.hpp) with a pointer even for an empty image.
// A refused image has null data and zero bounds and row stride, and is still
// given back to the host. Given back exactly once, when destroyed; not copied.
class HostImage {
public:
    HostImage(OfxImageClipHandle clip, double time);
    ~HostImage();
    HostImage(const HostImage&) = delete;
    HostImage& operator=(const HostImage&) = delete;

    bool accepted() const { return data_ != nullptr; }
    OfxPropertySetHandle handle() const { return imageHandle_; }
    // The pixel at (x1, y1) of the bounds; null unless accepted. Host memory,
    // valid while this object lives.
    unsigned char* data() const { return data_; }
    const OfxRectI& bounds() const { return bounds_; }
    std::int32_t rowBytes() const { return rowBytes_; }
    int width() const { return static_cast<int>(static_cast<std::int64_t>(bounds_.x2) - bounds_.x1); }
    int height() const { return static_cast<int>(static_cast<std::int64_t>(bounds_.y2) - bounds_.y1); }
    bool contains(int x, int y) const { return x >= bounds_.x1 && x < bounds_.x2 && y >= bounds_.y1 && y < bounds_.y2; }
    std::int64_t byteOffset(int x, int y) const { return pixelByteOffset(bounds_, rowBytes_, x, y); }
    // The first byte of pixel (x, y), which must lie inside the bounds. Not
    // necessarily float-aligned: copy pixels with memcpy.
    unsigned char* pixel(int x, int y) const { return data_ + byteOffset(x, y); }
    // The image as the cores below the boundary take it.
    ImageView view() const { return {reinterpret_cast<std::byte*>(data_), bounds_, rowBytes_}; }

private:
    OfxPropertySetHandle imageHandle_ = nullptr;
    unsigned char* data_ = nullptr;
    OfxRectI bounds_{0, 0, 0, 0};
    std::int32_t rowBytes_ = 0;
    const OfxImageEffectSuiteV1* releaser_ = nullptr;  // the suite the image came from
};

// False only when the clip says its pixels are unpremultiplied; opaque, a
// missing property and a missing suite all count as premultiplied.
bool isPremultiplied(OfxImageClipHandle clip);

// The host's abort query for an effect handle given untyped, for the engines.
bool abortRequested(void* effect);

}  // namespace lumeq
