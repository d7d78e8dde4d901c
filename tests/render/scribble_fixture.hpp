// Scribble through its bundle, and the frame that an engine of this test
// process gives for the kernel values a render should hand over: equal
// frames show that the bundle passed exactly those values.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/plugin_library.hpp"
#include "scribble/kernels/scribble_settings.hpp"
#include "scribble/scribble_controls.hpp"
#include "tests/render/render_fixture.hpp"

namespace lumeq::test {

// The controls a render reads, for designated initialisers that name only the
// controls a test moves: the rest stay at the new instance's values.
struct ScribbleControls {
    static constexpr const scribble::ControlReadings& kNew = scribble::kDefaultReadings;
    int resolution = kNew.resolution;
    double density = kNew.density;
    double length = kNew.length;
    double thickness = kNew.thickness;
    double curve = kNew.curve;
    double amount = kNew.amount;
    int style = kNew.style;
    double motion = kNew.motion;
    double seed = kNew.seed;
    double lineRed = kNew.lineRed, lineGreen = kNew.lineGreen, lineBlue = kNew.lineBlue;
    double paperRed = kNew.paperRed, paperGreen = kNew.paperGreen, paperBlue = kNew.paperBlue;
};

// Host-side writes, without notification: "Preset" stays as it is.
void setControls(host::Instance& instance, const ScribbleControls& controls);

// What the kernels are meant to receive, written out by hand in each test.
struct KernelValues {
    std::array<float, 15> values;
    std::int32_t qualityDivisor;
    scribble::RenderScale renderScale{};
};

// The new instance's controls at any time on a premultiplied source.
inline constexpr KernelValues kDefaultValues{
    {0.65f, 0.65f, 0.18f, 0.4f, 1.0f, 1.0f, 0.0f, 0.25f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f}, 4};

// `before` with the window (clipped to its bounds) rendered by this process's
// own engine from `source` with `values`.
std::shared_ptr<ImageBuffer> engineFrame(const ImageBuffer& source, const ImageBuffer& before,
                                         const KernelValues& values, OfxRectI window);

// Rings of light and dark with a band of half-transparent and a corner of
// transparent pixels: strokes in every direction, and alpha for the
// premultiplication to matter.
void fillPicture(ImageBuffer& image, std::uint32_t seed = 1);

class ScribbleRender : public RenderFixture {
public:
    // 64 x 48 pixels away from the origin, so that absolute and local
    // coordinates differ.
    static constexpr OfxRectI kBounds{-5, 3, 59, 51};

protected:
    explicit ScribbleRender(bool lyingHost = false) : RenderFixture("QYXScribble", lyingHost) {}

    // Keeps the bundle loaded between the tests of a suite, so that its engine
    // (and the kernels' compilation) is made once per suite, not per test.
    static void SetUpTestSuite();
    static void TearDownTestSuite();

    static std::shared_ptr<ImageBuffer> pictureSource(OfxRectI bounds = kBounds, std::uint32_t seed = 1);
    static std::shared_ptr<ImageBuffer> untouchedOutput(OfxRectI bounds = kBounds, int rowPadding = 0,
                                                        RowOrder order = RowOrder::BottomUp);

    OfxStatus renderAt(double time, std::shared_ptr<ImageBuffer> source, std::shared_ptr<ImageBuffer> output,
                       OfxRectI window);
    void setPremultiplication(const char* clip, std::optional<std::string> value);

private:
    static std::unique_ptr<host::PluginLibrary> pinned_;
};

}  // namespace lumeq::test
