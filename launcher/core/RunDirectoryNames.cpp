/*
 * Recognizes the names of run directories and recovers each one's placeholder name: the name must
 * start with "tvk", have at least one more character before the last "_dir", and end in decimal
 * seconds.
 */
#include "launcher/core/RunDirectoryNames.h"

#include <algorithm>

namespace tavik::path {
namespace {

constexpr std::string_view kPrefix = "tvk";
constexpr std::string_view kDirectorySuffix = "_dir";

bool isDecimalSeconds(std::string_view text) {
    if (!text.empty() && text.front() == '-') text.remove_prefix(1);  // "%d" of the low 32 bits
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<std::string> placeholderOfRunDirectory(std::string_view directoryName) {
    const std::size_t suffix = directoryName.rfind(kDirectorySuffix);
    // For "tvk1A.tmp_dir-5" rfind gives 9, the tail "-5" passes and "tvk1A.tmp" comes back; for
    // "tvk_dir5" it gives 3, not past the prefix, so there is no placeholder.
    if (suffix == std::string_view::npos || suffix <= kPrefix.size()) return std::nullopt;
    if (directoryName.compare(0, kPrefix.size(), kPrefix) != 0) return std::nullopt;
    if (!isDecimalSeconds(directoryName.substr(suffix + kDirectorySuffix.size()))) return std::nullopt;
    return std::string(directoryName.substr(0, suffix));
}

}  // namespace tavik::path
