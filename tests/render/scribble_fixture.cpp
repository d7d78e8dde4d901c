/*
 * Makes the source pictures, hands controls to a hosted instance and produces the reference frames
 * that the bundle's renders are compared with. A test renders a picture through renderAt and gives
 * the same picture to engineFrame with the kernel values it expects. The reference comes from one
 * engine shared by the calls in this process, while the pinned library spans a suite from
 * SetUpTestSuite to TearDownTestSuite.
 */
#include "tests/render/scribble_fixture.hpp"

#include <cmath>

#include "scribble/engine/compute_engine.hpp"
#include "scribble/kernels/scribble_kernel_source.hpp"
#include "tests/support/control_settings.hpp"

namespace lumeq::test {

namespace {

scribble::engine::ComputeEngine& testEngine() {
    // A function-local static is made at the first reference frame and kept until the process
    // ends, so later frames reuse the engine.
    static scribble::engine::ComputeEngine engine(scribble::kScribbleKernelSource);
    return engine;
}

}  // namespace

void setControls(host::Instance& instance, const ScribbleControls& c) {
    // Copied field by field because the structs differ in order: resolution is first in
    // ScribbleControls and last here, and designated initialisers must follow the declaration.
    const scribble::ControlReadings readings{
        .density = c.density,
        .length = c.length,
        .thickness = c.thickness,
        .curve = c.curve,
        .amount = c.amount,
        .style = c.style,
        .motion = c.motion,
        .seed = c.seed,
        .lineRed = c.lineRed,
        .lineGreen = c.lineGreen,
        .lineBlue = c.lineBlue,
        .paperRed = c.paperRed,
        .paperGreen = c.paperGreen,
        .paperBlue = c.paperBlue,
        .resolution = c.resolution,
    };
    lumeq::test::setControls(instance, scribble::kControlTable, readings);
}

std::shared_ptr<ImageBuffer> engineFrame(const ImageBuffer& source, const ImageBuffer& before,
                                         const KernelValues& values, OfxRectI window) {
    // Rendering into a copy leaves `before` as it was and keeps its pixels outside the window.
    auto frame = copyLaidOut(before, 0, RowOrder::BottomUp);
    const bool written = testEngine().executeFrame({{source.data(), source.bounds(), source.rowBytes()},
                                                    {frame->data(), frame->bounds(), frame->rowBytes()},
                                                    window},
                                                   scribble::settingsWithControls(values.values, values.renderScale),
                                                   {}, values.qualityDivisor);
    // EXPECT, because a gtest ASSERT cannot return from a function that returns a value.
    EXPECT_TRUE(written) << "this process's engine refused the frame";
    return frame;
}

void fillPicture(ImageBuffer& image, std::uint32_t seed) {
    const OfxRectI b = image.bounds();
    // The seed shifts the centre of the rings: seed 1 on a 64 x 48 image at (-5, 3) gives about
    // (19.68, 29.84).
    const float cx = float(b.x1) + 0.37f * float(image.width()) + float(seed % 7);
    const float cy = float(b.y1) + 0.58f * float(image.height()) - float(seed % 5);
    image.fillWith([&](int x, int y) {
        const float d = std::hypot(float(x) - cx, float(y) - cy);
        const float rings = 0.5f + 0.5f * std::sin(0.45f * d);
        const float waves = 0.5f + 0.5f * std::sin(0.21f * float(x) + 0.6f * std::sin(0.17f * float(y)));
        const float l = 0.7f * rings + 0.3f * waves;
        float a = 1.0f;
        // On 48 rows the half-transparent band starts 32 rows after y1. The transparent corner is
        // 10 columns by 9 rows, so the two do not meet.
        if (y - b.y1 >= 2 * image.height() / 3) a = 0.5f;
        if (x - b.x1 < image.width() / 6 && y - b.y1 < image.height() / 5) a = 0.0f;
        // Stored premultiplied.
        return Rgba{a * l, a * (0.8f * l + 0.1f), a * (1.0f - 0.6f * l), a};
    });
}

std::unique_ptr<host::PluginLibrary> ScribbleRender::pinned_;

void ScribbleRender::SetUpTestSuite() {
    pinned_ = std::make_unique<host::PluginLibrary>(lumeq::test::bundlePath("QYXScribble"));
}

void ScribbleRender::TearDownTestSuite() { pinned_.reset(); }

std::shared_ptr<ImageBuffer> ScribbleRender::pictureSource(OfxRectI bounds, std::uint32_t seed) {
    auto image = floatImage(bounds);
    fillPicture(*image, seed);
    return image;
}

std::shared_ptr<ImageBuffer> ScribbleRender::untouchedOutput(OfxRectI bounds, int rowPadding, RowOrder order) {
    return untouchedImage(bounds, rowPadding, order);
}

OfxStatus ScribbleRender::renderAt(double time, std::shared_ptr<ImageBuffer> source,
                                   std::shared_ptr<ImageBuffer> output, OfxRectI window) {
    host::RenderArgs args;
    args.time = time;
    args.window = window;
    args.images = {{"Source", std::move(source)}, {"Output", std::move(output)}};
    return render(args);
}

void ScribbleRender::setPremultiplication(const char* clip, std::optional<std::string> value) {
    instance->clip(clip).setPremultiplication(std::move(value));
}

}  // namespace lumeq::test
