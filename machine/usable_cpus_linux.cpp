#include "machine/usable_cpus.hpp"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <vector>

namespace lumeq::machine {

namespace {

unsigned machineThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

}  // namespace

unsigned usableCpuCount() {
    // The kernel's mask can be wider than cpu_set_t on very large machines
    // (EINVAL): retry with a set twice the size.
    for (size_t cpus = CPU_SETSIZE; cpus <= 64 * 1024; cpus *= 2) {
        std::vector<cpu_set_t> storage((CPU_ALLOC_SIZE(cpus) + sizeof(cpu_set_t) - 1) / sizeof(cpu_set_t));
        const size_t bytes = storage.size() * sizeof(cpu_set_t);
        cpu_set_t* set = storage.data();
        if (sched_getaffinity(0, bytes, set) == 0) {
            const int count = CPU_COUNT_S(bytes, set);
            return count > 0 ? static_cast<unsigned>(count) : machineThreads();
        }
        if (errno != EINVAL) break;
    }
    return machineThreads();
}

}  // namespace lumeq::machine
