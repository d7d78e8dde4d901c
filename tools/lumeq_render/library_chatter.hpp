// Image libraries that print their own lines to standard error (libpng's
// "libpng error: ..." before the same reason comes back through OpenImageIO)
// would give a farm's log two lines for one error. While a LibraryChatterFilter
// lives, whatever is written to file descriptor 2 passes through a pipe that
// drops those lines and forwards every other one; the program's own messages
// go to userErrors(), the standard error the program was started with.
#pragma once

#include <cstdio>
#include <string_view>
#include <thread>

namespace lumeq::render {

// Whether a line on standard error is a library's own report of an error the
// program reports itself.
bool isLibraryChatter(std::string_view line);

class LibraryChatterFilter {
public:
    LibraryChatterFilter();  // leaves standard error as it is when a pipe cannot be made
    ~LibraryChatterFilter();
    LibraryChatterFilter(const LibraryChatterFilter&) = delete;
    LibraryChatterFilter& operator=(const LibraryChatterFilter&) = delete;

private:
    void forward();

    int original_ = -1;
    int pipeRead_ = -1;
    int stop_[2] = {-1, -1};
    std::thread forwarder_;
};

// Where the program's messages and progress go.
std::FILE* userErrors();

}  // namespace lumeq::render
