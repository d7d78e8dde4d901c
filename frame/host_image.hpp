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

    bool accepted() const { return view_.data != nullptr; }
    OfxPropertySetHandle handle() const { return imageHandle_; }
    // The pixel at (x1, y1) of the bounds; null unless accepted. Host memory,
    // valid while this object lives.
    unsigned char* data() const { return reinterpret_cast<unsigned char*>(view_.data); }
    const OfxRectI& bounds() const { return view_.bounds; }
    std::int32_t rowBytes() const { return view_.rowBytes; }
    int width() const { return view_.width(); }
    int height() const { return view_.height(); }
    bool contains(int x, int y) const { return view_.contains(x, y); }
    std::int64_t byteOffset(int x, int y) const { return view_.byteOffset(x, y); }
    // The first byte of pixel (x, y), which must lie inside the bounds. Not
    // necessarily float-aligned: copy pixels with memcpy.
    unsigned char* pixel(int x, int y) const { return data() + byteOffset(x, y); }
    // The image as the cores below the boundary take it.
    const ImageView& view() const { return view_; }

private:
    OfxPropertySetHandle imageHandle_ = nullptr;
    ImageView view_;
    const OfxImageEffectSuiteV1* releaser_ = nullptr;  // the suite the image came from
};

// False only when the clip says its pixels are unpremultiplied; opaque, a
// missing property and a missing suite all count as premultiplied.
bool isPremultiplied(OfxImageClipHandle clip);

// The host's abort query for an effect handle given untyped, for the engines.
bool abortRequested(void* effect);

}  // namespace lumeq
