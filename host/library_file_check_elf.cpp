/*
 * Reads the ELF header, then the program header table, and keeps in `reach` the furthest byte that
 * the loaded and dynamic segments or the section headers extend to; a file shorter than that is
 * cut short. The table's end is compared with the file size before the table is read. A file of
 * another format or word size gets "", which leaves the message to the loader.
 */
#include <elf.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <istream>
#include <vector>

#include "host/library_file_check.hpp"

namespace lumeq::host::platform {
namespace {

#if UINTPTR_MAX == UINT64_MAX
using Header = Elf64_Ehdr;
using ProgramHeader = Elf64_Phdr;
constexpr unsigned char kNativeClass = ELFCLASS64;
#else
using Header = Elf32_Ehdr;
using ProgramHeader = Elf32_Phdr;
constexpr unsigned char kNativeClass = ELFCLASS32;
#endif

}  // namespace

namespace detail {

// The identification bytes hold both the magic and the class, enough to recognise a file whose
// header is itself cut short.
const std::uintmax_t kShortestLibrary = EI_NIDENT;

std::string layoutProblem(std::istream& file, std::uintmax_t size) {
    Header header{};
    // The count is capped at the file size so that a short file does not put the stream in a
    // failed state; the unread part of the header stays zero.
    file.read(reinterpret_cast<char*>(&header),
              static_cast<std::streamsize>(std::min<std::uintmax_t>(size, sizeof header)));
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return "";  // not ELF: the loader says so itself
    if (header.e_ident[EI_CLASS] != kNativeClass) return "";  // another word size: likewise
    if (size < sizeof header) return cutShort(size, sizeof header);

    // The table is read below as an array of ProgramHeader, so any other entry size would misplace
    // the entries after the first.
    if (header.e_phentsize != sizeof(ProgramHeader)) return "the file's program headers are damaged";
    // With e_phoff 64 and nine entries of 56 bytes, the table ends at byte 568.
    const std::uintmax_t tableEnd =
        static_cast<std::uintmax_t>(header.e_phoff) + std::uintmax_t{header.e_phnum} * sizeof(ProgramHeader);
    if (tableEnd > size) return cutShort(size, tableEnd);

    std::vector<ProgramHeader> segments(header.e_phnum);
    file.seekg(static_cast<std::streamoff>(header.e_phoff));
    file.read(reinterpret_cast<char*>(segments.data()),
              static_cast<std::streamsize>(segments.size() * sizeof(ProgramHeader)));
    if (!file) return "cannot read the file's program headers";
    std::uintmax_t reach = tableEnd;
    for (const ProgramHeader& segment : segments) {
        if (segment.p_type != PT_LOAD && segment.p_type != PT_DYNAMIC) continue;
        const std::uintmax_t end = static_cast<std::uintmax_t>(segment.p_offset) + segment.p_filesz;
        // An unsigned sum below one of its terms has wrapped; left alone, it would look like a
        // small end and pass the size comparison.
        if (end < segment.p_offset) return "the file's program headers are damaged";
        reach = std::max(reach, end);
    }
    // The section headers come last in a library as linkers write it: the
    // loader needs none of them, but without them the file is not whole.
    if (header.e_shnum != 0) {
        reach = std::max(reach, static_cast<std::uintmax_t>(header.e_shoff) +
                                    std::uintmax_t{header.e_shnum} * std::uintmax_t{header.e_shentsize});
    }
    if (reach > size) return cutShort(size, reach);
    return "";
}

}  // namespace detail
}  // namespace lumeq::host::platform
