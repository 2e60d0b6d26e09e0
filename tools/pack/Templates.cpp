/*
 * Picks the launcher template for a packed program: whether the project's last executable-kind
 * record names a console program, and from that and the architecture the template file under the
 * distribution root.
 */
#include "tools/pack/Templates.h"

#include <algorithm>

#include "launcher/core/ConfigIds.h"
#include "launcher/core/ConfigStore.h"

namespace tavik::pack {

bool isConsoleProgram(const PackInput& input) {
    // The launcher keeps the last record of an id.
    const auto last = std::find_if(input.narrow.rbegin(), input.narrow.rend(),
                                   [](const NarrowRecord& record) { return record.id == config::kExecutableKindId; });
    return last != input.narrow.rend() && config::parseConfigInt(last->text) == config::kConsoleProgramKind;
}

std::filesystem::path defaultTemplate(const std::filesystem::path& distributionRoot, Architecture architecture,
                                      bool console) {
    // X64 with console gives <root>/win64/launcher-console.exe; X86 without console gives
    // <root>/win32/launcher.exe.
    return distributionRoot / (architecture == Architecture::X86 ? "win32" : "win64") /
           (console ? "launcher-console.exe" : "launcher.exe");
}

}  // namespace tavik::pack
