#include "gpu/result_text.hpp"

namespace lumeq::gpu {

std::string formatHResult(int32_t hr) { return " HRESULT=" + std::to_string(static_cast<uint32_t>(hr)); }

std::string formatVkResult(int32_t result) { return " VkResult=" + std::to_string(result); }

}  // namespace lumeq::gpu
