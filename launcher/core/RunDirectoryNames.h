#pragma once
// A run's temporary directory is "<placeholder>_dir<seconds>" beside its
// placeholder file "tvk...", both in the temporary base. A running launcher
// holds its placeholder open without sharing deletion, so a placeholder that
// can be deleted, or is gone, marks a directory nobody uses any more.
#include <optional>
#include <string>
#include <string_view>

namespace tavik::path {

// The search pattern that finds run directories in the temporary base.
inline constexpr char kRunDirectoryPattern[] = "tvk*_dir*";

// The placeholder's file name for a run directory's name; none when the
// name is not one a launcher makes.
std::optional<std::string> placeholderOfRunDirectory(std::string_view directoryName);

}  // namespace tavik::path
