#pragma once
// Optional-header facts that the payload cut and the resource writer share:
// which kind of image it is and where its data directories lie.
#include <cstddef>
#include <cstdint>

namespace tavik::pack::peformat {

inline constexpr std::uint16_t kPe32Magic = 0x10B;
inline constexpr std::uint16_t kPe32PlusMagic = 0x20B;
inline constexpr std::size_t kDirectorySize = 8;
inline constexpr std::size_t kResourceDirectory = 2;
inline constexpr std::size_t kCertificateDirectory = 4;

// Offset of the data directory array in the optional header; 0 for an unknown magic.
// The directory count is the 32-bit field just before it.
constexpr std::size_t directoriesOffset(std::uint16_t magic) {
    return magic == kPe32Magic ? 96 : magic == kPe32PlusMagic ? 112 : 0;
}

}  // namespace tavik::pack::peformat
