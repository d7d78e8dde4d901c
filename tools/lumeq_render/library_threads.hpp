// Threads and memory the image libraries would take on their own. Their
// thread pools start on first use, while an output is open, and a thread
// that cannot start there (under a farm's memory limit, `ulimit -v`) ends the
// process; each thread's allocator arena reserves 64 MiB of address space.
// The renderer already runs frames on threads of its own, so the libraries
// run on the calling thread and the arenas are few.
#pragma once

namespace lumeq::render {

// Called once, before any image is read or written.
void keepLibrariesOnTheCallingThread();

}  // namespace lumeq::render
