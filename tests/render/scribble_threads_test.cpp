// Scribble rendered from several host threads at once: every call keeps its
// own values and images while they share the one engine, so each frame is
// the one a render alone gives.
#include <thread>
#include <vector>

#include "tests/render/scribble_fixture.hpp"

namespace lumeq::test {
namespace {

// Renders each reference frame alone, then repeats the same renders on concurrent threads and
// compares every result with its reference. The first test shares one instance among six threads;
// the second gives each of two instances a thread of its own. Results are read only after the
// threads have joined.
TEST_F(ScribbleRender, SeveralHostThreadsOnOneInstanceGiveTheFramesOfSingleRenders) {
    // Two pictures and two times alternate among the threads, so a call that
    // took another's image or time would show.
    setControls(*instance, {.motion = 0.5});
    const std::shared_ptr<ImageBuffer> sources[] = {pictureSource(kBounds, 1), pictureSource(kBounds, 4)};
    const double times[] = {10.0, 33.0};
    std::shared_ptr<ImageBuffer> alone[2];
    for (int k = 0; k < 2; ++k) {
        alone[k] = untouchedOutput();
        ASSERT_EQ(renderAt(times[k], sources[k], alone[k], kBounds), kOfxStatOK);
    }
    // If the two references were equal, a thread that used the other's inputs would go unnoticed
    // below.
    ASSERT_NE(firstDifference(*alone[0], *alone[1], kBounds), "");

    constexpr int kThreads = 6;
    std::vector<std::shared_ptr<ImageBuffer>> outputs;
    // Sized before any thread starts, so each writes its own element without a reallocation, and a
    // render that stores no status still counts as failed.
    std::vector<OfxStatus> statuses(kThreads, kOfxStatErrUnknown);
    for (int i = 0; i < kThreads; ++i) outputs.push_back(untouchedOutput());
    {
        // The jthreads join when this block ends, which makes the statuses and outputs complete
        // before the checks.
        std::vector<std::jthread> threads;
        for (int i = 0; i < kThreads; ++i) {
            // The index is copied because the loop goes on changing it; what is captured by
            // reference outlives the join.
            threads.emplace_back([&, i] {
                statuses[i] = instance->render({.time = times[i % 2],
                                                .window = kBounds,
                                                .images = {{"Source", sources[i % 2]}, {"Output", outputs[i]}}});
            });
        }
    }
    EXPECT_EQ(instance->outstandingImages(), 0);
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(statuses[i], kOfxStatOK) << "thread " << i;
        EXPECT_EQ(firstDifference(*outputs[i], *alone[i % 2], kBounds), "") << "thread " << i;
    }
}

TEST_F(ScribbleRender, TwoInstancesRenderingAtOnceKeepTheirOwnControls) {
    auto other = plugin->createInstance();
    ASSERT_EQ(other->creationStatus(), kOfxStatOK);
    setControls(*instance, {.style = 0, .lineRed = 0.0, .paperRed = 1.0});
    setControls(*other, {.density = 0.9, .style = 2, .seed = 0.6});
    const auto source = pictureSource();
    host::Instance* const instances[] = {instance.get(), other.get()};
    std::shared_ptr<ImageBuffer> alone[2];
    for (int k = 0; k < 2; ++k) {
        alone[k] = untouchedOutput();
        ASSERT_EQ(instances[k]->render({.window = kBounds, .images = {{"Source", source}, {"Output", alone[k]}}}),
                  kOfxStatOK);
    }
    // The differing controls must show in the frames, or a mix-up between the instances could
    // pass.
    ASSERT_NE(firstDifference(*alone[0], *alone[1], kBounds), "");

    constexpr int kRounds = 3;
    std::vector<std::shared_ptr<ImageBuffer>> outputs;
    std::vector<OfxStatus> statuses(2 * kRounds, kOfxStatErrUnknown);
    for (int i = 0; i < 2 * kRounds; ++i) outputs.push_back(untouchedOutput());
    {
        std::vector<std::jthread> threads;
        for (int k = 0; k < 2; ++k) {
            threads.emplace_back([&, k] {
                for (int r = 0; r < kRounds; ++r) {
                    // Interleaves the slots: thread 0 fills 0, 2, 4 and thread 1 fills 1, 3, 5, so
                    // no slot is shared and i % 2 below gives back k.
                    const int i = 2 * r + k;
                    statuses[i] = instances[k]->render(
                        {.window = kBounds, .images = {{"Source", source}, {"Output", outputs[i]}}});
                }
            });
        }
    }
    for (int i = 0; i < 2 * kRounds; ++i) {
        EXPECT_EQ(statuses[i], kOfxStatOK) << "render " << i;
        EXPECT_EQ(firstDifference(*outputs[i], *alone[i % 2], kBounds), "") << "render " << i;
    }
    // Released only after the join, as the threads reach it through a bare pointer.
    other.reset();
}

}  // namespace
}  // namespace lumeq::test
