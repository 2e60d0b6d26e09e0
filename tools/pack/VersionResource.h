#pragma once
// The version resource Windows reads with GetFileVersionInfoW: the fixed
// numbers (VS_FIXEDFILEINFO) and one string table, US English in UTF-16.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavik::pack {

using VersionNumber = std::array<std::uint16_t, 4>;

// "1", "1.2", "1.2.3" or "1.2.3.4", each part 0-65535; missing parts are 0.
std::optional<VersionNumber> parseVersionNumber(std::string_view text);

struct VersionInfo {
    VersionNumber fileVersion{};
    VersionNumber productVersion{};
    // Key ("CompanyName", "FileVersion", ...) and value, in the order written.
    std::vector<std::pair<std::u16string, std::u16string>> strings;
};

std::vector<unsigned char> versionResource(const VersionInfo& info);

}  // namespace tavik::pack
