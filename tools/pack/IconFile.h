#pragma once
// An .ico file as the resources Windows shows for a program: one RT_ICON
// resource per image and the RT_GROUP_ICON directory that lists them by id.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/pack/PackError.h"
#include "tools/pack/ResourceSection.h"

namespace tavik::pack {

// The icon's resources, images numbered from 1 and the group named 1, or
// what is wrong with the file.
Expected<std::vector<rsrc::Resource>, std::string> iconResources(const std::vector<unsigned char>& icoFile);

}  // namespace tavik::pack
