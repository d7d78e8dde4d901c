#include "library_threads.hpp"

#include <malloc.h>
#include <stdlib.h>

#include <OpenImageIO/imageio.h>

namespace lumeq::render {

void keepLibrariesOnTheCallingThread() {
    // Read by OpenImageIO when its pool is first wanted; setting its "threads"
    // attribute would start the pool at full size first.
    ::setenv("OPENIMAGEIO_THREADS", "1", 1);
    OIIO::attribute("exr_threads", -1);  // OpenEXR's own pool: none
    // A few arenas shared by every thread rather than one each.
    ::mallopt(M_ARENA_MAX, 4);
}

}  // namespace lumeq::render
