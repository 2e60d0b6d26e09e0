/*
 * Reads and writes unsigned little-endian fields of two or four bytes in a byte vector, grows it
 * for appended fields and UTF-16 text, and pads it to an alignment. The append helpers resize
 * first and then write into the new tail, so they are the only ones that may go past the current
 * end.
 */
#pragma once
// Little-endian fields in byte vectors, as PE images and their resources
// store them. Readers expect the caller to have checked the bounds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavik::pack::le {

inline std::uint32_t read(const std::vector<unsigned char>& bytes, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    // Walks from the highest byte down, so the bytes 0x4C 0x01 at `at` give 0x014C; a width above
    // 4 would shift the first bytes out of the 32-bit value.
    for (std::size_t i = width; i-- > 0;) value = (value << 8) | bytes[at + i];
    return value;
}
inline std::uint16_t read16(const std::vector<unsigned char>& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(read(bytes, at, 2));
}
inline std::uint32_t read32(const std::vector<unsigned char>& bytes, std::size_t at) { return read(bytes, at, 4); }

inline void write(std::vector<unsigned char>& bytes, std::size_t at, std::uint32_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}
inline void write16(std::vector<unsigned char>& bytes, std::size_t at, std::uint32_t value) {
    write(bytes, at, value, 2);
}
inline void write32(std::vector<unsigned char>& bytes, std::size_t at, std::uint32_t value) {
    write(bytes, at, value, 4);
}

inline void append16(std::vector<unsigned char>& bytes, std::uint32_t value) {
    bytes.resize(bytes.size() + 2);
    write16(bytes, bytes.size() - 2, value);
}
inline void append32(std::vector<unsigned char>& bytes, std::uint32_t value) {
    bytes.resize(bytes.size() + 4);
    write32(bytes, bytes.size() - 4, value);
}
inline void appendText(std::vector<unsigned char>& bytes, const std::u16string& text) {
    for (const char16_t unit : text) append16(bytes, unit);
}
inline void padTo(std::vector<unsigned char>& bytes, std::size_t alignment) {
    // Rounds the size up to a multiple and zero-fills the new bytes: size 5 with alignment 4
    // becomes 8, and size 8 stays 8.
    bytes.resize((bytes.size() + alignment - 1) / alignment * alignment, 0);
}

}  // namespace tavik::pack::le
