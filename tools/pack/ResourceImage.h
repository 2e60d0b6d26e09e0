#pragma once
// Writing resources into a copy of the template. The launcher finds its block
// right after the raw data of the last section header, so the resource
// section is made the last section: the template's own is replaced when it
// is last already, otherwise a section is added after the others.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/pack/PackError.h"
#include "tools/pack/ResourceSection.h"

namespace tavik::pack {

// The image up to `payloadOffset` (see payloadOffset()) with the template's
// resources and `added` in a new last section, the section count, image
// size, initialised data size and resource directory updated, and the
// checksum set to 0: the block and the archive appended later are part of
// what it would cover, and Windows checks it only for drivers. The payload
// goes at the end of the result.
Expected<std::vector<unsigned char>, std::string> withResources(const std::vector<unsigned char>& image,
                                                                std::uint64_t payloadOffset,
                                                                std::vector<rsrc::Resource> added);

// The resources an image carries where its resource directory points; none
// without one, or when the optional header names no such directory.
Expected<std::vector<rsrc::Resource>, std::string> imageResources(const std::vector<unsigned char>& image);

}  // namespace tavik::pack
