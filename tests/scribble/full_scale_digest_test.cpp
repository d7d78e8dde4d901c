// Frames at render scale 1 keep their bits: a table of small frames through
// every preset's values and every quality divisor, each checked against the
// digest it had before the kernels learned the render scale. The CPU device
// gives the same bits on every system; the software Vulkan driver's digests
// hold for the driver they were recorded with (Debian 12's Mesa, whose
// llvmpipe names its LLVM and its vector width: another width may round
// differently), and a hardware GPU has its own: neither is checked here.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "gpu/cpu/cpu_api.hpp"
#ifndef _WIN32
#include "gpu/vulkan/vulkan_api.hpp"
#endif
#include "tests/scribble/byte_digest.hpp"
#include "tests/scribble/engine_frame.hpp"
#include "tests/scribble/kernel_fixtures.hpp"

namespace lumeq::scribble::test {
namespace {

// Made by arithmetic alone (no C library function that differs by system):
// a soft spot, checks, and alpha in bands for the premultiplied case.
Image digestImage(uint32_t w, uint32_t h) {
    Image image(static_cast<size_t>(w) * h);
    const float cx = 0.4f * static_cast<float>(w), cy = 0.6f * static_cast<float>(h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const float dx = static_cast<float>(x) - cx, dy = static_cast<float>(y) - cy;
            const float d2 = dx * dx + dy * dy;
            const float checks = (x / 12 + y / 9) % 2 ? 0.15f : 0.0f;
            const float v = 0.1f + 0.7f * d2 / (d2 + 500.0f) + checks;
            const float a = (x / 7) % 3 == 0 ? 0.5f : 1.0f;
            image[static_cast<size_t>(y) * w + x] = {v * a, v * 0.8f * a, v * 0.6f * a, a};
        }
    return image;
}

enum class DigestDevice { cpu, softwareVulkan };

// The software Vulkan driver the digests were recorded with, as the engine
// reports its device.
constexpr const char* kRecordedSoftwareVulkan = "\"llvmpipe (LLVM 15.0.6, 256 bits)\"";

// Which column of the table holds this run's digests; none for a device
// whose bits were not recorded.
std::optional<DigestDevice> digestDevice() {
    const gpu::GpuApi& api = testEngine().deviceApi();
    if (&api == &gpu::cpu::cpuApi()) return DigestDevice::cpu;
#ifndef _WIN32  // Vulkan is a Linux device here
    if (&api == gpu::findVulkanApi(gpu::VulkanDeviceKinds::anyDevice) &&
        !gpu::findVulkanApi(gpu::VulkanDeviceKinds::hardwareOnly) &&
        testEngine().deviceReport().find(kRecordedSoftwareVulkan) != std::string::npos)
        return DigestDevice::softwareVulkan;
#endif
    return std::nullopt;
}

TEST(FullScaleDigests, EveryPresetAndDivisorKeepsItsBits) {
    const std::optional<DigestDevice> device = digestDevice();
    if (!device) GTEST_SKIP() << "no digests recorded for this device (" << testEngine().deviceReport() << ")";
    const Values caneta = presetValues("Caneta");
    const Values linhasClaras = presetValues("Linhas claras");
    const Values rabiscoDenso = presetValues("Rabisco denso");
    Values sobreOVideo = presetValues("Sobre o vídeo");
    sobreOVideo.premult = 1.0f;
    sobreOVideo.motion = 0.7f;
    struct Case {
        const char* name;
        uint32_t w, h;
        Values values;
        int32_t divisor;
        uint64_t cpu, softwareVulkan;
    };
    const Case cases[] = {
        {"Caneta, 120 x 80, Original", 120, 80, caneta, 1, 0x1e692774daf7f6aeull, 0xf289a717291c41fbull},
        {"Linhas claras, 120 x 80, Equilibrado", 120, 80, linhasClaras, 2, 0x569b5019bb94be06ull,
         0x073bbd988fd1a5b2ull},
        {"Rabisco denso, 120 x 80, Leve", 120, 80, rabiscoDenso, 4, 0xdabba59668ed1591ull, 0xa4699e52201a6ee9ull},
        {"Sobre o video, premultiplied, 120 x 80, Original", 120, 80, sobreOVideo, 1, 0x6e4b1ca1eb2edc4full,
         0x2c85b2f90a64b5ccull},
        {"Caneta, portrait 64 x 120, Equilibrado", 64, 120, caneta, 2, 0x7066ff9293dde675ull, 0x26611c3c376d2de4ull},
        // Above every floor: lengths, steps and widths follow the image size.
        {"Linhas claras, 480 x 360, Leve", 480, 360, linhasClaras, 4, 0x181b5c82222e2e66ull, 0x2d42ecb8fff81fcaull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameReadback frame = renderFrame(digestImage(c.w, c.h), c.w, c.h, c.values, c.divisor);
        const uint64_t d = byteDigest(frame.output, frame.field, frame.ink);
        const uint64_t expected = *device == DigestDevice::cpu ? c.cpu : c.softwareVulkan;
        EXPECT_EQ(d, expected) << std::hex << "0x" << d;
    }
}

}  // namespace
}  // namespace lumeq::scribble::test
