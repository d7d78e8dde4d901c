// One Pixel Sort instance rendered from several host threads at once: each
// call keeps its own records, so every frame comes out the same.
#include <thread>
#include <vector>

#include "tests/render/pixelsort_fixture.hpp"

namespace lumeq::test {
namespace {

TEST_F(PixelSortRender, EightHostThreadsOnOneInstanceGiveIdenticalFrames) {
    // 256 x 256 pixels: enough for every render to start its own workers too.
    const OfxRectI bounds{0, 0, 256, 256};
    const auto source = noiseSource(bounds, 7);
    for (const int orientation : {0, 1}) {
        setControls(*instance, {.orientation = orientation, .key = 2});
        const auto reference = untouchedOutput(bounds);
        ASSERT_EQ(render(source, reference, bounds), kOfxStatOK);

        constexpr int kThreads = 8;
        std::vector<std::shared_ptr<ImageBuffer>> outputs;
        std::vector<OfxStatus> statuses(kThreads, kOfxStatErrUnknown);
        for (int i = 0; i < kThreads; ++i) outputs.push_back(untouchedOutput(bounds));
        {
            std::vector<std::jthread> threads;
            for (int i = 0; i < kThreads; ++i) {
                threads.emplace_back([&, i] {
                    statuses[i] =
                        instance->render({.window = bounds, .images = {{"Source", source}, {"Output", outputs[i]}}});
                });
            }
        }
        EXPECT_EQ(instance->outstandingImages(), 0);
        for (int i = 0; i < kThreads; ++i) {
            EXPECT_EQ(statuses[i], kOfxStatOK) << "thread " << i;
            EXPECT_EQ(firstDifference(*outputs[i], *reference, bounds), "") << "thread " << i;
        }
    }
}

}  // namespace
}  // namespace lumeq::test
