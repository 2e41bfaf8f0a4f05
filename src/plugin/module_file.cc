/*
 * Checks a module file against its size on disk before the dynamic loader maps it. It reads the
 * ELF header and rejects anything that is not 64-bit ELF. It then requires the program-header
 * table and every segment's file bytes to end within the file. An entry size other than that of
 * Elf64_Phdr is refused as damage.
 */
#include "plugin/module_file.h"

#include <elf.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace quillo::plugin {
namespace {

// Whether [offset, offset + size) lies within a file of `fileSize` bytes,
// without overflowing on a forged header.
bool within(uint64_t offset, uint64_t size, uint64_t fileSize) {
  // Testing size against fileSize - offset only after offset <= fileSize keeps the sum from
  // wrapping: offset 10 and size 2^64 - 5 on a 100-byte file fail here instead of adding up to 5.
  return offset <= fileSize && size <= fileSize - offset;
}

}  // namespace

std::expected<void, std::string> checkModuleFile(const std::string& path) {
  std::error_code ec;
  const uint64_t fileSize = std::filesystem::file_size(path, ec);
  if (ec) return std::unexpected(ec.message());
  std::ifstream in(path, std::ios::binary);
  Elf64_Ehdr header{};
  if (!in || !in.read(reinterpret_cast<char*>(&header), sizeof header) ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) {
    return std::unexpected(std::string("it is not a 64-bit ELF shared object"));
  }
  const std::string ofSize = " of its " + std::to_string(fileSize) + " bytes";
  if (header.e_phentsize != sizeof(Elf64_Phdr) ||
      !within(header.e_phoff, uint64_t{header.e_phnum} * sizeof(Elf64_Phdr), fileSize)) {
    return std::unexpected("it is cut short or damaged: its program headers lie past the end" +
                           ofSize);
  }
  std::vector<Elf64_Phdr> segments(header.e_phnum);
  in.seekg(static_cast<std::streamoff>(header.e_phoff));
  in.read(reinterpret_cast<char*>(segments.data()),
          static_cast<std::streamsize>(segments.size() * sizeof(Elf64_Phdr)));
  if (!in) return std::unexpected(std::string("cannot read its program headers"));
  for (const Elf64_Phdr& segment : segments) {
    if (!within(segment.p_offset, segment.p_filesz, fileSize)) {
      return std::unexpected("it is cut short or damaged: a segment ends at byte " +
                             std::to_string(segment.p_offset + segment.p_filesz) + ofSize);
    }
  }
  return {};
}

}  // namespace quillo::plugin
