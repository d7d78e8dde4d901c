// What the platform's loader would trip over in a library file before it
// maps it: a library cut short (half-copied, half-downloaded) makes Linux's
// loader map segments the file does not hold, and the first touch of them
// ends the process with SIGBUS. One source per platform: ELF's program and
// section headers, PE's sections, symbols and certificates, each within the
// file. The checks every format shares are in library_file_check.cpp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>

namespace lumeq::host::platform {

// "" when nothing is found wrong (the loader may still refuse the file, with
// its own message), else one line saying what is wrong with it.
std::string libraryFileProblem(const std::filesystem::path& path);

namespace detail {

// Defined by the platform's source: the fewest bytes its loader reads to know
// a library's format...
extern const std::uintmax_t kShortestLibrary;
// ...and what is wrong with a file of that format, open for reading and
// `size` bytes long (at least kShortestLibrary): "" or one line, as above.
std::string layoutProblem(std::istream& file, std::uintmax_t size);

// The line for a file whose contents reach past its end.
std::string cutShort(std::uintmax_t size, std::uintmax_t needed);

}  // namespace detail

}  // namespace lumeq::host::platform
