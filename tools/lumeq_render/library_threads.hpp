// Threads and memory the image libraries would take on their own. OpenImageIO's
// pool starts on first use, while an output is open, and a thread that cannot
// start there (under a farm's memory limit, `ulimit -v`) ends the process; so
// does one of OpenEXR's pool under such a limit, and each thread's allocator
// arena reserves 64 MiB of address space. The renderer runs frames on threads
// of its own: OpenImageIO runs on them always, and under an address-space
// limit OpenEXR does too and the arenas are few.
#pragma once

namespace lumeq::render {

// Called once, before any image is read or written.
void keepLibrariesOnTheCallingThread();

}  // namespace lumeq::render
