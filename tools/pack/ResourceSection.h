#pragma once
// A PE image's resources as plain data, and the bytes of the section that
// holds them: the three-level directory (type, name, language), the data
// entries with their image-relative addresses, and the data itself.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "tools/pack/PackError.h"

namespace tavik::pack::rsrc {

// A type or name: a number, or a string compared by its UTF-16 units.
using ResourceKey = std::variant<std::uint16_t, std::u16string>;

inline constexpr std::uint16_t kIconType = 3;
inline constexpr std::uint16_t kGroupIconType = 14;
inline constexpr std::uint16_t kVersionType = 16;
inline constexpr std::uint16_t kManifestType = 24;

inline constexpr std::uint16_t kNeutralLanguage = 0;
inline constexpr std::uint16_t kUsEnglish = 0x0409;

struct Resource {
    ResourceKey type;
    ResourceKey name;
    std::uint16_t language = kNeutralLanguage;
    std::vector<unsigned char> data;
    std::uint32_t codePage = 0;
};

// The resources of a section whose bytes start at image address `sectionRva`,
// or why they cannot be read. Data outside the section's bytes is refused.
Expected<std::vector<Resource>, std::string> readResourceSection(const std::vector<unsigned char>& section,
                                                                 std::uint32_t sectionRva);

// `kept` without every resource of a type that `added` brings, then `added`:
// a type the packer writes replaces the template's resources of that type.
std::vector<Resource> replaceTypes(std::vector<Resource> kept, std::vector<Resource> added);

// The section bytes for the resources at image address `sectionRva`, in the
// order Windows searches (names before numbers, each ascending). Two
// resources with the same type, name and language: the later one is kept.
std::vector<unsigned char> buildResourceSection(std::vector<Resource> resources, std::uint32_t sectionRva);

}  // namespace tavik::pack::rsrc
