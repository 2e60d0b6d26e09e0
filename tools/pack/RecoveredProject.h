#pragma once
// The project file that packs a packed executable's block and archive again,
// found by running the project reader's key table backwards. The narrow
// records are a prefix the readable keys give back exactly (sorted by id,
// each id once) followed by raw [narrow] records in file order; the wide ones
// the default messages, [messages], the service description and raw [wide].
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/pack/PackedImage.h"

namespace tavik::pack {

// Where the written project expects the extracted files, beside it.
inline constexpr char kExtractedFilesDirectory[] = "files";
inline constexpr char kExtractedProjectName[] = "project.toml";

struct RecoveredFile {
    std::size_t entry;              // in PackedImage::entries
    std::string name;               // the archive name, Windows-1252 bytes
    std::filesystem::path source;   // relative to the project file
};

struct RecoveredProject {
    std::string toml;
    std::vector<RecoveredFile> files;  // archive order; empty when no name list fits the archive
    // Why packing `toml` with the same template would not give the same
    // bytes; `toml` then shows what it can and is not to be packed.
    std::vector<std::string> problems;
};

RecoveredProject recoverProject(const PackedImage& image);

}  // namespace tavik::pack
