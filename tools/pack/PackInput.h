#pragma once
// What a project file asks for, in the form the block and the archive are
// written from. Every item remembers where it came from, so later steps can
// point at the offending line.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/pack/Manifest.h"
#include "tools/pack/VersionResource.h"

namespace tavik::pack {

struct SourcePosition {
    unsigned line = 0;  // 0 for items the packer adds itself
    std::string key;    // dotted key, e.g. "application.class_path[1].kind"
};

struct NarrowRecord {
    std::int32_t id;
    std::string text;  // Windows-1252 bytes
    SourcePosition where;
};

struct WideRecord {
    std::int32_t id;
    std::u16string text;
    SourcePosition where;
};

// Wide records that replace the defaults when the user's locale starts with `key`.
struct OverrideSet {
    std::string key;  // Windows-1252 bytes
    std::vector<WideRecord> records;
    SourcePosition where;
};

struct EmbeddedFile {
    std::filesystem::path source;  // absolute, or relative to the working directory
    std::string name;              // relative name in the launcher's temporary directory
    SourcePosition where;
};

inline constexpr char kRuntimeJarName[] = "tavik-runtime.jar";

// The archive's names as the block lists them: ";"-separated, archive order.
inline std::string archiveNameList(const std::vector<EmbeddedFile>& files) {
    std::string names;
    for (const EmbeddedFile& file : files) names += (names.empty() ? "" : ";") + file.name;
    return names;
}

// Windows file names ignore case: two names equal this way are one file there.
inline bool isSameArchiveName(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return lower(x) == lower(y); });
}

struct IconSource {
    std::filesystem::path source;
    SourcePosition where;
};

// What goes into the copy's resources; nothing at all leaves the template's
// bytes as they are.
struct ResourceRequest {
    std::optional<VersionInfo> version;
    std::optional<IconSource> icon;
    std::optional<ManifestSettings> manifest;

    bool empty() const { return !version && !icon && !manifest; }
};

struct PackInput {
    std::string projectPath;  // as given, for messages
    std::vector<NarrowRecord> narrow;
    std::vector<WideRecord> wide;
    std::vector<OverrideSet> sets;
    std::vector<EmbeddedFile> files;  // archive order
    ResourceRequest resources;
};

}  // namespace tavik::pack
