/*
 * Rules out a file of unreadable size, one below kShortestLibrary and one that will not open, in
 * that order, before the platform's layoutProblem reads any contents.
 */
#include "host/library_file_check.hpp"

#include <fstream>

namespace lumeq::host::platform {

std::string libraryFileProblem(const std::filesystem::path& path) {
    std::error_code ec;
    // With ec passed, a missing file comes back as an error code instead of an exception.
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return "cannot read the file: " + ec.message();
    if (size < detail::kShortestLibrary)
        return "the file is too short to be a library (" + std::to_string(size) + " bytes)";
    std::ifstream file(path, std::ios::binary);
    if (!file) return "cannot open the file";
    return detail::layoutProblem(file, size);
}

namespace detail {

std::string cutShort(std::uintmax_t size, std::uintmax_t needed) {
    return "the file is cut short: it holds " + std::to_string(size) + " bytes, its contents reach to byte " +
           std::to_string(needed);
}

}  // namespace detail
}  // namespace lumeq::host::platform
