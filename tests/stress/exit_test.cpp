// A process that exits right after rendering, in the ways a host may end:
// in order, at once with everything alive, or with several host threads just
// done. The child must end by itself, in time, with exit code 0: no crash,
// no hang in the plug-in's statics, and (in the sanitizer build, where the
// child is sanitized too) no leak.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/stress/stress_support.hpp"
#include "tests/support/child_process.hpp"

namespace lumeq::stress {
namespace {

struct ExitCase {
    const char* bundle;
    const char* mode;
};

std::string nameOf(const ExitCase& c) { return std::string(c.bundle) + "_" + c.mode; }

void PrintTo(const ExitCase& c, std::ostream* out) { *out << nameOf(c); }

class ExitAfterRender : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitAfterRender, EndsCleanlyAndInTime) {
    const ExitCase c = GetParam();
    // Generous: a sanitized child on a loaded two-core machine is slow; a hang is not.
    const lumeq::test::ChildResult r =
        lumeq::test::runChild(LUMEQ_EXIT_CHILD, {c.bundle, c.mode}, std::chrono::seconds(240));
    ASSERT_TRUE(r.started) << nameOf(c);
    ASSERT_TRUE(r.finished) << nameOf(c) << ": the process did not end (hung at exit?)\n" << r.output;
    ASSERT_FALSE(r.signalled) << nameOf(c) << ": ended by signal " << r.signal << "\n" << r.output;
    EXPECT_EQ(r.exitCode, 0) << nameOf(c) << (r.exitCode == 3 ? ": the render failed" : "") << "\n" << r.output;
}

INSTANTIATE_TEST_SUITE_P(Bundles, ExitAfterRender,
                         ::testing::Values(ExitCase{"QYXPixelSort", "return"}, ExitCase{"QYXPixelSort", "exit"},
                                           ExitCase{"QYXPixelSort", "threads"}, ExitCase{"QYXScribble", "return"},
                                           ExitCase{"QYXScribble", "exit"}, ExitCase{"QYXScribble", "threads"}),
                         [](const auto& info) { return nameOf(info.param); });

}  // namespace
}  // namespace lumeq::stress
