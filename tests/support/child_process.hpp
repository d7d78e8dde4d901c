// POSIX only. Runs a test's helper program in a process of its own, with its standard
// output and error collected, and kills it when it outlives a deadline.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace lumeq::test {

struct ChildResult {
    bool started = false;
    bool finished = false;  // false: killed at the deadline (hung)
    bool signalled = false;
    int signal = 0;
    int exitCode = -1;
    std::string output;  // standard output and error, interleaved
};

ChildResult runChild(const std::string& program, const std::vector<std::string>& arguments,
                     std::chrono::seconds deadline);

// The CPUs this process may run on (its affinity mask), in order.
std::vector<int> allowedCpus();

// Runs body(context) in a forked child whose affinity mask is the first `cpus`
// of allowedCpus(), and returns the child's exit code: body's result, or -1
// when the child could not be made or its mask set. Linux only.
int exitCodeOnCpus(int cpus, int (*body)(void* context), void* context);

}  // namespace lumeq::test
