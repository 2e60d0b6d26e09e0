// A template's resource section and an icon file, both from outside: field 0
// is read as a resource section at image address 0x1000, field 1 as an .ico
// file. Neither reader may overrun or crash; a section it reads must come
// out of a rebuild and a second reading as the same resources, and an icon
// it accepts must list each of its images once.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/fuzz/FuzzInput.h"
#include "tools/pack/IconFile.h"
#include "tools/pack/ResourceSection.h"

namespace {

using namespace tavik;

std::vector<unsigned char> bytesOf(std::string_view field) { return {field.begin(), field.end()}; }

void checkSection(const std::vector<unsigned char>& section) {
    const auto first = pack::rsrc::readResourceSection(section, 0x1000);
    if (!first) return;
    // At another address, so data addresses are rewritten, not copied.
    const auto rebuilt = pack::rsrc::buildResourceSection(first.value(), 0x40000);
    const auto second = pack::rsrc::readResourceSection(rebuilt, 0x40000);
    if (!second || second.value().size() > first.value().size()) __builtin_trap();
    if (pack::rsrc::buildResourceSection(second.value(), 0x40000) != rebuilt) __builtin_trap();
}

void checkIcon(const std::vector<unsigned char>& file) {
    const auto resources = pack::iconResources(file);
    if (!resources) return;
    const auto& all = resources.value();
    const std::size_t images = all.size() - 1;
    const auto& group = all.back();
    if (group.type != pack::rsrc::ResourceKey(pack::rsrc::kGroupIconType) || group.data.size() != 6 + 14 * images)
        __builtin_trap();
    for (std::size_t i = 0; i < images; ++i) {
        if (all[i].type != pack::rsrc::ResourceKey(pack::rsrc::kIconType) || all[i].data.size() > file.size())
            __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto fields = fuzz::splitFields(fuzz::inputText(data, size));
    checkSection(bytesOf(fuzz::fieldAt(fields, 0)));
    checkIcon(bytesOf(fuzz::fieldAt(fields, 1)));
    return 0;
}
