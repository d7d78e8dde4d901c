#include "gpu/cpu/cpu_api.hpp"
#include "gpu/d3d11/d3d11_api.hpp"
#include "gpu/device_request.hpp"

#include <stdexcept>
#include <string>

namespace lumeq::gpu {

DeviceChoice chooseDevices(DeviceRequest request) {
    switch (request) {
        case DeviceRequest::automatic: return {&d3d11::d3d11Api(), &cpu::cpuApi()};
        case DeviceRequest::gpu: return {&d3d11::d3d11Api(), nullptr};
        case DeviceRequest::vulkan:
            throw std::runtime_error(std::string(kDeviceVariable) +
                                     "=vulkan, but Scribble uses Direct3D 11 on Windows; use gpu or cpu");
        case DeviceRequest::cpu: break;
    }
    return {&cpu::cpuApi(), nullptr};
}

}  // namespace lumeq::gpu
