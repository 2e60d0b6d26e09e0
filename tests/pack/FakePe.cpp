/*
 * Builds a minimal PE file in memory for the packer tests. bytes() sizes a buffer to reach past
 * the section table and every section's raw data, fills it with a position-derived pattern, then
 * writes the MZ and PE signatures, the file header, a zeroed optional header and the section
 * headers. Only when magic is nonzero does fillOptionalHeader add the optional header fields and
 * section addresses; it must run after the section headers are zeroed. Trailing bytes go last,
 * after the last section's data, and every multi-byte field is stored little-endian through put.
 */
#include "tests/pack/FakePe.h"

#include <algorithm>

namespace tavik::pack::test {
namespace {

// Stores the low width bytes of value, least significant first, and grows the image with zeros if
// the field reaches past its end; 0x4550 with width 4 becomes 50 45 00 00.
void put(std::vector<unsigned char>& image, std::size_t at, std::uint32_t value, int width) {
    if (image.size() < at + width) image.resize(at + width);
    for (int i = 0; i < width; ++i) image[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

void FakePe::fillOptionalHeader(std::vector<unsigned char>& image) const {
    // The optional header follows the 4-byte signature and the 20-byte file header.
    const std::size_t optional = peOffset + 24;
    put(image, optional, magic, 2);
    put(image, optional + 32, 0x1000, 4);
    put(image, optional + 36, 0x200, 4);
    // SizeOfImage is one page for the headers plus one page per section, so the two default
    // sections give 0x3000.
    put(image, optional + 56, static_cast<std::uint32_t>(0x1000 * (sections.size() + 1)), 4);
    put(image, optional + 60, sizeOfHeaders, 4);
    // NumberOfRvaAndSizes lies at 92 in a PE32 header and at 108 in PE32+, whose wider fields push
    // it 16 bytes further.
    put(image, optional + (magic == 0x10B ? 92 : 108), directoryCount, 4);
    const std::size_t sectionTable = optional + optionalHeaderSize;
    // Linkers pad the headers with zeros up to SizeOfHeaders.
    std::fill(image.begin() + static_cast<std::ptrdiff_t>(sectionTable + 40 * sections.size()),
              image.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(sizeOfHeaders, image.size())), 0);
    // Gives each section a VirtualSize equal to its raw size and a page-aligned address: .text at
    // 0x1000 and .data at 0x2000 by default.
    for (std::size_t i = 0; i < sections.size(); ++i) {
        put(image, sectionTable + 40 * i + 8, sections[i].rawSize, 4);
        put(image, sectionTable + 40 * i + 12, static_cast<std::uint32_t>(0x1000 * (i + 1)), 4);
    }
}

std::vector<unsigned char> FakePe::bytes() const {
    const std::size_t sectionTable = peOffset + 24 + optionalHeaderSize;
    std::size_t end = sectionTable + 40 * sections.size();
    // With the defaults the section table ends at 0x1D8 and .data ends at 0x500, so the image is
    // 0x500 bytes long before any trailing bytes.
    for (const FakeSection& s : sections) end = std::max<std::size_t>(end, std::size_t{s.rawOffset} + s.rawSize);

    std::vector<unsigned char> image(end);
    // Recognisable content, so a test can tell kept bytes from lost ones.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<unsigned char>(i * 7 + 3);
    image[0] = 'M';
    image[1] = 'Z';
    put(image, 60, peOffset, 4);
    put(image, peOffset, 0x00004550, 4);  // "PE\0\0"
    put(image, peOffset + 4, machine, 2);
    put(image, peOffset + 6, static_cast<std::uint32_t>(sections.size()), 2);
    put(image, peOffset + 20, optionalHeaderSize, 2);
    // Clears the pattern from the optional header, which stays zero unless subsystem or magic
    // fills it.
    std::fill(image.begin() + peOffset + 24, image.begin() + static_cast<std::ptrdiff_t>(sectionTable), 0);
    // Subsystem lies 68 bytes into the optional header, so a smaller header skips it.
    if (optionalHeaderSize >= 70) put(image, peOffset + 24 + 68, subsystem, 2);
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const std::size_t header = sectionTable + 40 * i;
        std::fill(image.begin() + static_cast<std::ptrdiff_t>(header),
                  image.begin() + static_cast<std::ptrdiff_t>(header + 40), 0);
        // Names longer than 8 bytes are cut; shorter ones keep the zero padding left by the fill
        // above.
        std::copy_n(sections[i].name.begin(), std::min<std::size_t>(8, sections[i].name.size()),
                    image.begin() + static_cast<std::ptrdiff_t>(header));
        put(image, header + 16, sections[i].rawSize, 4);
        put(image, header + 20, sections[i].rawOffset, 4);
    }
    if (magic != 0) fillOptionalHeader(image);
    image.insert(image.end(), trailing.begin(), trailing.end());
    return image;
}

}  // namespace tavik::pack::test
