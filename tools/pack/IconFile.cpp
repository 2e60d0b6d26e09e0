/*
 * Turns the bytes of an .ico file into the resources Windows reads for a program icon. It checks
 * the header (reserved 0, type icon) and that the 16-byte file entries fit. Each image must lie
 * inside the file and start like a PNG or a bitmap; it becomes an RT_ICON with id i+1. Each entry
 * also adds a 14-byte group entry: the file entry's first 12 bytes followed by the image's 16-bit
 * id. The RT_GROUP_ICON named 1 is appended after all the images.
 */
#include "tools/pack/IconFile.h"

#include <algorithm>
#include <iterator>

#include "tools/pack/LittleEndian.h"

namespace tavik::pack {
namespace {

constexpr std::size_t kHeaderSize = 6;
constexpr std::size_t kFileEntrySize = 16;
constexpr std::uint16_t kIconKind = 1;  // 2 would be a cursor
constexpr std::uint32_t kBitmapHeaderSize = 40;
constexpr unsigned char kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// An image is a PNG when it starts with the 8-byte signature, or a bitmap when its first DWORD
// equals the 40-byte header size. The caller has already checked that at + size lies within the
// file.
bool isImage(const std::vector<unsigned char>& file, std::size_t at, std::size_t size) {
    if (size >= sizeof kPngSignature &&
        std::equal(std::begin(kPngSignature), std::end(kPngSignature), file.begin() + static_cast<std::ptrdiff_t>(at)))
        return true;
    return size >= kBitmapHeaderSize && le::read32(file, at) == kBitmapHeaderSize;
}

}  // namespace

Expected<std::vector<rsrc::Resource>, std::string> iconResources(const std::vector<unsigned char>& file) {
    if (file.size() < kHeaderSize || le::read16(file, 0) != 0 || le::read16(file, 2) != kIconKind)
        return std::string("not an icon file (no icon header)");
    const std::size_t count = le::read16(file, 4);
    if (count == 0) return std::string("icon file holds no image");
    // For example, a count of 3 needs at least 6 + 48 = 54 bytes.
    if (file.size() < kHeaderSize + kFileEntrySize * count) return std::string("icon file ends inside its directory");

    std::vector<rsrc::Resource> resources;
    std::vector<unsigned char> group;
    le::append16(group, 0);
    le::append16(group, kIconKind);
    le::append16(group, static_cast<std::uint32_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = kHeaderSize + kFileEntrySize * i;
        const std::uint32_t size = le::read32(file, entry + 8);
        const std::uint32_t offset = le::read32(file, entry + 12);
        const std::string which = "icon image " + std::to_string(i + 1);
        // Comparing size with file.size() - offset, after offset is known to fit, avoids the
        // overflow that offset + size could have.
        if (size == 0 || offset > file.size() || size > file.size() - offset) return which + " lies outside the file";
        if (!isImage(file, offset, size)) return which + " is neither a bitmap nor a PNG image";
        // The count comes from 16 bits, so i + 1 never exceeds 65535 and always fits the id.
        const auto id = static_cast<std::uint16_t>(i + 1);
        const auto start = file.begin() + static_cast<std::ptrdiff_t>(offset);
        resources.push_back({rsrc::kIconType, id, rsrc::kNeutralLanguage, {start, start + size}, 0});
        // The group entry is the file's entry with the image's id in place of its offset.
        group.insert(group.end(), file.begin() + static_cast<std::ptrdiff_t>(entry),
                     file.begin() + static_cast<std::ptrdiff_t>(entry + 12));
        le::append16(group, id);
    }
    resources.push_back({rsrc::kGroupIconType, std::uint16_t{1}, rsrc::kNeutralLanguage, std::move(group), 0});
    return resources;
}

}  // namespace tavik::pack
