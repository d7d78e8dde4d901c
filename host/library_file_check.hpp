// What the platform's loader would trip over in a library file before it
// maps it: a library cut short (half-copied, half-downloaded) makes Linux's
// loader map segments the file does not hold, and the first touch of them
// ends the process with SIGBUS. One source per platform: ELF's program and
// section headers, PE's sections, symbols and certificates, each within the
// file.
#pragma once

#include <filesystem>
#include <string>

namespace lumeq::host::platform {

// "" when nothing is found wrong (the loader may still refuse the file, with
// its own message), else one line saying what is wrong with it.
std::string libraryFileProblem(const std::filesystem::path& path);

}  // namespace lumeq::host::platform
