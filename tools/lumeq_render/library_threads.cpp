#include "tools/lumeq_render/library_threads.hpp"

#include <malloc.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <OpenImageIO/imageio.h>

namespace lumeq::render {

void keepLibrariesOnTheCallingThread() {
    // Read by OpenImageIO when its pool is first wanted; setting its "threads"
    // attribute instead would start the pool at full size first.
    ::setenv("OPENIMAGEIO_THREADS", "1", 1);
    rlimit addressSpace{};
    if (::getrlimit(RLIMIT_AS, &addressSpace) == 0 && addressSpace.rlim_cur != RLIM_INFINITY) {
        // OpenEXR's pool halves the time of a large EXR elsewhere; here it
        // would be the first thing to fail.
        OIIO::attribute("exr_threads", -1);
        ::mallopt(M_ARENA_MAX, 4);  // a few arenas shared by every thread, not one each
    }
}

}  // namespace lumeq::render
