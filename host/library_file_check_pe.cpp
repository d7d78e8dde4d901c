/*
 * Follows the PE chain from the DOS header to the signature, the COFF header and the section
 * table, then raises `reach` to the furthest byte that section data, symbols, strings or
 * certificates extend to. Each structure is checked against the file size before it is read, so
 * the order of the steps matters. A file without the MZ or PE signature gets "" and is left to the
 * loader.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <istream>
#include <vector>

#include "host/library_file_check.hpp"

namespace lumeq::host::platform {
namespace {

// Offsets of the published PE/COFF layout.
constexpr std::size_t kDosHeaderSize = 64;
constexpr std::size_t kPeOffsetField = 0x3C;
constexpr std::size_t kCoffHeaderSize = 20;
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::size_t kSymbolSize = 18;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
// Counted from the start of the optional header, not of the file.
constexpr std::size_t kSecurityDirectoryPe32 = 128;  // in the optional header: the certificates' place
constexpr std::size_t kSecurityDirectoryPe32Plus = 144;

// Builds the number byte by byte, so neither the alignment of `at` nor the machine's byte order
// matters. Each byte is widened before its shift, which keeps the top one out of a signed int's
// sign bit.
std::uint32_t little32(const unsigned char* at) {
    return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 | std::uint32_t{at[3]} << 24;
}
std::uint16_t little16(const unsigned char* at) { return static_cast<std::uint16_t>(at[0] | at[1] << 8); }

}  // namespace

namespace detail {

const std::uintmax_t kShortestLibrary = 2;  // "MZ"

std::string layoutProblem(std::istream& file, std::uintmax_t size) {
    // A short read is not reported here: the missing bytes stay zero. Callers therefore make sure
    // that the range lies within `size` first.
    auto readAt = [&](std::uintmax_t offset, std::size_t count) {
        std::vector<unsigned char> bytes(count);
        file.seekg(static_cast<std::streamoff>(offset));
        file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
        return bytes;
    };

    const std::vector<unsigned char> magic = readAt(0, 2);
    if (magic[0] != 'M' || magic[1] != 'Z') return "";  // not a PE image: the loader says so itself
    if (size < kDosHeaderSize) return cutShort(size, kDosHeaderSize);
    const std::uintmax_t pe = little32(readAt(kPeOffsetField, 4).data());
    // These sums are done in uintmax_t, at least 64 bits wide, so adding 32-bit fields from the
    // file cannot wrap.
    const std::uintmax_t coff = pe + 4;
    if (coff + kCoffHeaderSize > size) return cutShort(size, coff + kCoffHeaderSize);
    const std::vector<unsigned char> signature = readAt(pe, 4);
    if (std::memcmp(signature.data(), "PE\0\0", 4) != 0) return "";
    const std::vector<unsigned char> header = readAt(coff, kCoffHeaderSize);
    const std::uintmax_t sections = little16(header.data() + 2);
    const std::uintmax_t symbols = little32(header.data() + 8);
    const std::uintmax_t symbolCount = little32(header.data() + 12);
    const std::uintmax_t optionalSize = little16(header.data() + 16);
    const std::uintmax_t optional = coff + kCoffHeaderSize;
    const std::uintmax_t table = optional + optionalSize;
    std::uintmax_t reach = table + sections * kSectionHeaderSize;
    // Returning here guarantees that the optional header and the section headers read below are
    // inside the file.
    if (reach > size) return cutShort(size, reach);

    for (std::uintmax_t s = 0; s < sections; ++s) {
        const std::vector<unsigned char> section = readAt(table + s * kSectionHeaderSize, kSectionHeaderSize);
        const std::uintmax_t rawSize = little32(section.data() + 16);
        const std::uintmax_t rawAt = little32(section.data() + 20);
        // A section of uninitialised data takes no room in the file, so its offset is ignored.
        if (rawSize != 0) reach = std::max(reach, rawAt + rawSize);
    }
    // The COFF symbols (and the string table after them) and the
    // certificates come last in a whole file.
    if (symbols != 0) {
        // Ten symbols at byte 4096 put the string table at 4276, and its length field needs the
        // file to reach 4280.
        const std::uintmax_t strings = symbols + symbolCount * kSymbolSize;  // the table's length comes first
        if (strings + 4 > size) return cutShort(size, strings + 4);
        // The stored length counts its own four bytes; a smaller value is raised to 4.
        reach = std::max(reach, strings + std::max<std::uintmax_t>(little32(readAt(strings, 4).data()), 4));
    }
    if (optionalSize >= 2) {
        const bool plus = little16(readAt(optional, 2).data()) == kPe32PlusMagic;
        const std::uintmax_t directory = plus ? kSecurityDirectoryPe32Plus : kSecurityDirectoryPe32;
        // An optional header may list fewer directories and end before this one; then there are no
        // certificates to measure.
        if (optionalSize >= directory + 8) {
            const std::vector<unsigned char> certificates = readAt(optional + directory, 8);
            // Unlike the other directories, this one gives a file offset and not an address in
            // memory, so it compares directly with the file size.
            const std::uintmax_t at = little32(certificates.data());
            const std::uintmax_t length = little32(certificates.data() + 4);
            if (length != 0) reach = std::max(reach, at + length);
        }
    }
    if (reach > size) return cutShort(size, reach);
    return "";
}

}  // namespace detail
}  // namespace lumeq::host::platform
