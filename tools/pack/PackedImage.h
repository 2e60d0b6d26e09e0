#pragma once
// A packed executable taken apart in the order it was written: the PE facts
// of its template, the configuration block's records as they stand in the
// file (repeated ids, override sets and all) and where each archive entry's
// bytes lie. Every length read from the file is checked against the bytes
// that are left before anything is taken for it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/pack/PackError.h"
#include "tools/pack/PackInput.h"

namespace tavik::pack {

struct ArchiveEntry {
    std::uint64_t offset;  // of the first masked data byte in the file
    std::uint64_t size;
};

struct PackedImage {
    std::string architecture;  // "x64", "x86" or "unknown (machine 0x01C4)"
    std::string subsystem;     // "gui", "console" or "unknown (9)"
    std::uint64_t blockStart = 0;
    std::uint64_t archiveStart = 0;
    // The three fields after the magic that the launcher reads past.
    std::uint32_t firstField = 0;
    std::uint32_t secondField = 0;
    std::uint64_t thirdField = 0;
    std::vector<NarrowRecord> narrow;
    std::vector<WideRecord> wide;
    std::vector<OverrideSet> sets;
    std::vector<ArchiveEntry> entries;
    // Of the image before the block: "version", "icon", "manifest" for what
    // the packer writes, the type's number or name for anything else.
    std::vector<std::string> resourceTypes;
    std::optional<ArchiveEntry> signature;  // the certificate table behind the archive
    // What the launcher reads but the packer never writes (a negative count,
    // a wide text of odd length): such an image cannot be packed again.
    std::vector<std::string> irregularities;
};

// Why the bytes are no packed executable: no PE image, a template with
// nothing after its last section, a wrong magic, a block or archive entry
// that runs past the end of the file.
Expected<PackedImage, std::string> readPackedImage(const std::vector<unsigned char>& file);

// The entry's bytes with the mask taken off.
std::vector<unsigned char> unmaskedEntry(const std::vector<unsigned char>& file, const ArchiveEntry& entry);

}  // namespace tavik::pack
