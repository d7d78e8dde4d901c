// How many CPUs this process may run on: those of its affinity mask, which
// taskset, cpusets, job schedulers (Slurm) and a host's own pinning narrow,
// rather than every CPU the machine has.
#pragma once

namespace lumeq::machine {

// The CPUs of the affinity mask (Linux: the calling thread's, which the
// threads it starts inherit; Windows: the process's); the machine's hardware
// thread count where the mask cannot be read; at least 1. Asked anew on every call: a mask can change while a process
// runs.
unsigned usableCpuCount();

}  // namespace lumeq::machine
