// The inspector both ways. Arbitrary bytes behind a PE image: the reader of
// packed executables must neither crash nor overrun, and whatever it accepts
// lies inside the file. Arbitrary text as a project file: whatever the
// project reader accepts, packed, must come back as a project without
// problems that packs the same block again.
#include <toml++/toml.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzInput.h"
#include "tools/pack/BlockWriter.h"
#include "tools/pack/PackedImage.h"
#include "tools/pack/ProjectFile.h"
#include "tools/pack/RecoveredProject.h"

namespace {

using namespace tavik;
using fuzz::require;

// MZ, e_lfanew 0x40, "PE\0\0", one section header with no optional header,
// its raw data ending at 0x100: the block starts there.
std::vector<unsigned char> minimalImage() {
    std::vector<unsigned char> image(0x100, 0);
    image[0] = 'M';
    image[1] = 'Z';
    image[60] = 0x40;
    image[0x40] = 'P';
    image[0x41] = 'E';
    image[0x46] = 1;                          // one section
    image[0x58 + 16] = 0x80;                  // SizeOfRawData
    image[0x58 + 20] = 0x80;                  // PointerToRawData
    return image;
}

void readBytesBehindAnImage(const std::uint8_t* data, std::size_t size) {
    std::vector<unsigned char> file = minimalImage();
    file.insert(file.end(), data, data + size);
    const auto image = pack::readPackedImage(file);
    if (!image) return;
    std::uint64_t end = image.value().archiveStart;
    for (const pack::ArchiveEntry& entry : image.value().entries) {
        require(entry.offset == end + 8 && entry.size <= file.size() - entry.offset);
        end = entry.offset + entry.size;
    }
    require(end == file.size());
    pack::recoverProject(image.value());
}

void recoverAcceptedProject(std::string_view text) {
    const auto input = pack::parseProject(text, "project.toml", "/base");
    if (!input) return;
    const std::vector<unsigned char> block = pack::writeConfigBlock(input.value());
    std::vector<unsigned char> file = minimalImage();
    file.insert(file.end(), block.begin(), block.end());
    for (std::size_t i = 0; i < input.value().files.size(); ++i) {
        const unsigned char entry[] = {1, 0, 0, 0, 0, 0, 0, 0, static_cast<unsigned char>(i)};
        file.insert(file.end(), std::begin(entry), std::end(entry));
    }
    const auto image = pack::readPackedImage(file);
    require(static_cast<bool>(image));
    const pack::RecoveredProject project = pack::recoverProject(image.value());
    require(project.problems.empty());
    const auto again = pack::parseProject(project.toml, "project.toml", "/base");
    require(static_cast<bool>(again) && pack::writeConfigBlock(again.value()) == block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    readBytesBehindAnImage(data, size);
    recoverAcceptedProject(fuzz::inputText(data, size));
    return 0;
}
