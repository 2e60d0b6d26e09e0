#pragma once
// tavik-pack inspect [--extract <dir>] <packed.exe>: what a packed executable
// carries, as the project that would pack it; with --extract that project and
// the archive's files are written into <dir>, so that packing it with the
// same template gives the same bytes again.
#include <string>
#include <vector>

#include "tools/pack/PackedImage.h"
#include "tools/pack/RecoveredProject.h"

namespace tavik::pack {

inline constexpr char kInspectUsage[] = "usage: tavik-pack inspect [--extract <dir>] <packed.exe>\n";

// The readable report: architecture, subsystem, the project, the archive
// entries with their sizes and, when there are any, why it cannot be packed again.
std::string inspectReport(const PackedImage& image, const RecoveredProject& project);

// The arguments after "inspect"; the report goes to standard output and
// errors to standard error. Returns the exit code: 1 for any failure, and
// then nothing is written into <dir>.
int inspectCommand(const std::vector<std::string>& arguments);

}  // namespace tavik::pack
