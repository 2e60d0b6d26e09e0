#pragma once
// tavik-pack's command line as plain data: what to do, and for a packing the
// files and choices it names. The defaults that depend on where the program
// lives (runtime jar, templates) are left to the caller.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/pack/PackError.h"
#include "tools/pack/Signing.h"
#include "tools/pack/Templates.h"

namespace tavik::pack {

enum class ToolAction { Pack, Help, Version };

struct ToolCommand {
    ToolAction action = ToolAction::Pack;
    std::optional<std::filesystem::path> templatePath;  // none: the distribution's, by kind and architecture
    std::filesystem::path projectPath;
    std::filesystem::path outputPath;
    std::optional<std::filesystem::path> runtimeJar;
    Architecture architecture = Architecture::X64;
    std::optional<SigningRequest> signing;
};

extern const char* const kUsage;

// `arguments` without the program's name. Options come before the files, each
// with its value as the next argument; the error says what is wrong in one line.
Expected<ToolCommand, std::string> parseToolCommand(const std::vector<std::string>& arguments);

}  // namespace tavik::pack
