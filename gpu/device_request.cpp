#include "gpu/device_request.hpp"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace lumeq::gpu {

std::optional<DeviceRequest> parseDeviceRequest(const char* value) {
    if (!value || !*value || std::strcmp(value, "auto") == 0) return DeviceRequest::automatic;
    if (std::strcmp(value, "gpu") == 0) return DeviceRequest::gpu;
    if (std::strcmp(value, "vulkan") == 0) return DeviceRequest::vulkan;
    if (std::strcmp(value, "cpu") == 0) return DeviceRequest::cpu;
    return std::nullopt;
}

namespace {

struct ProcessChoice {
    DeviceChoice choice;
    std::string error;
};

ProcessChoice workOutProcessChoice() {
    const char* value = std::getenv(kDeviceVariable);
    const std::optional<DeviceRequest> request = parseDeviceRequest(value);
    if (!request)
        return {{}, std::string(kDeviceVariable) + "=\"" + value + "\" names no device; use auto, gpu, vulkan or cpu"};
    try {
        return {chooseDevices(*request), {}};
    } catch (const std::exception& e) {
        return {{}, e.what()};
    }
}

}  // namespace

DeviceChoice processDeviceChoice() {
    static const ProcessChoice made = workOutProcessChoice();
    if (!made.error.empty()) throw std::runtime_error(made.error);
    return made.choice;
}

GpuApi& defaultGpuApi() { return *processDeviceChoice().primary; }

}  // namespace lumeq::gpu
