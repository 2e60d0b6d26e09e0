#pragma once
// Which launcher template a packed program starts from when none is named:
// the distribution keeps one for console programs and one for the rest, per
// architecture.
#include <filesystem>

#include "tools/pack/PackInput.h"

namespace tavik::pack {

enum class Architecture { X64, X86 };

// Whether the launcher will read the program's executable kind as a console
// program's (0). A project that names no kind is taken for a windowed one,
// the template every project got before there was a choice.
bool isConsoleProgram(const PackInput& input);

// <root>/win64/ or <root>/win32/, then launcher-console.exe or launcher.exe.
std::filesystem::path defaultTemplate(const std::filesystem::path& distributionRoot, Architecture architecture,
                                      bool console);

}  // namespace tavik::pack
