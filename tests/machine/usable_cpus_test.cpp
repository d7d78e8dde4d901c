// Parts that size their threads count the CPUs of the affinity mask (taskset,
// cpusets, Slurm), not every CPU of the machine.
#include <gtest/gtest.h>

#include <bit>
#include <thread>

#include "machine/usable_cpus.hpp"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include "tests/support/child_process.hpp"
#endif

namespace lumeq::machine {
namespace {

#ifdef _WIN32

TEST(UsableCpus, FollowTheProcessAffinityMask) {
    HANDLE process = GetCurrentProcess();
    DWORD_PTR mask = 0;
    DWORD_PTR system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(process, &mask, &system));
    ASSERT_NE(mask, 0u);
    EXPECT_EQ(usableCpuCount(), static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(mask))));
    const DWORD_PTR lowest = mask & (~mask + 1);
    if (!SetProcessAffinityMask(process, lowest)) GTEST_SKIP() << "this system does not narrow the mask";
    const unsigned narrowed = usableCpuCount();
    SetProcessAffinityMask(process, mask);
    EXPECT_EQ(narrowed, 1u);
}

#else

int reportUsableCpus(void*) { return static_cast<int>(usableCpuCount()); }

TEST(UsableCpus, FollowTheAffinityMask) {
    const int allowed = static_cast<int>(lumeq::test::allowedCpus().size());
    ASSERT_GE(allowed, 1);
    EXPECT_EQ(usableCpuCount(), static_cast<unsigned>(allowed));
    EXPECT_LE(usableCpuCount(), std::max(1u, std::thread::hardware_concurrency()));
    // A child each: one CPU, two, three, and every CPU this test may use
    // (exit codes carry the count, so at most 254).
    for (const int cpus : {1, 2, 3, allowed}) {
        if (cpus > allowed || cpus > 254) continue;
        EXPECT_EQ(lumeq::test::exitCodeOnCpus(cpus, reportUsableCpus, nullptr), cpus) << cpus << " CPUs";
    }
}

#endif

}  // namespace
}  // namespace lumeq::machine
