// Which device renders Scribble, and what to use when it cannot start.
//
// LUMEQ_SCRIBBLE_DEVICE, read once per process:
//   auto (or unset, or empty)  Linux: a hardware Vulkan GPU (discrete, then
//                              integrated), else the CPU device. Windows: the
//                              Direct3D 11 hardware device, and the CPU
//                              device where that cannot be made.
//   gpu                        the hardware GPU only; renders fail without one
//   vulkan                     any Vulkan device, software ones (lavapipe)
//                              included; Linux only
//   cpu                        the CPU device
// Anything else fails every render with a message naming the variable.
#pragma once

#include "gpu/gpu_api.hpp"

#include <optional>

namespace lumeq::gpu {

enum class DeviceRequest { automatic, gpu, vulkan, cpu };

inline constexpr char kDeviceVariable[] = "LUMEQ_SCRIBBLE_DEVICE";

// Null or empty is automatic; nullopt for a value that names no request.
std::optional<DeviceRequest> parseDeviceRequest(const char* value);

struct DeviceChoice {
    GpuApi* primary = nullptr;
    GpuApi* fallback = nullptr;  // where the primary's engine cannot be made; may be null
    // Why the primary is not a GPU where a GPU was wanted first; else empty.
    const char* fellBackBecause = "";
};

// This platform's answer to a request. Throws std::runtime_error naming the
// variable when the requested device does not exist here.
DeviceChoice chooseDevices(DeviceRequest request);

// The answer for this process's LUMEQ_SCRIBBLE_DEVICE, worked out on the
// first call; a failure is thrown again by every call.
DeviceChoice processDeviceChoice();

}  // namespace lumeq::gpu
