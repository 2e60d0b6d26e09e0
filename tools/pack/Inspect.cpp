/*
 * Implements the inspect command. It reads the whole packed executable, parses it with
 * readPackedImage, and rebuilds its project with recoverProject. With --extract it writes the
 * project and the embedded files first, then prints the report to stdout. Any failure goes to
 * stderr as a described PackError with exit code 1. Extraction is refused whenever the recovered
 * project lists problems.
 */
#include "tools/pack/Inspect.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "common/ScopeExit.h"
#include "tools/pack/PackError.h"
#include "tools/pack/TextEncoding.h"

namespace tavik::pack {
namespace {

namespace fs = std::filesystem;

// Stored names are Windows-1252 bytes; they are shown as UTF-8, and a name that does not convert
// is replaced by a fixed note.
std::string shownName(const std::string& bytes) {
    const auto characters = fromWindows1252(bytes);
    return characters ? encodeUtf8(*characters) : "(name with bytes outside Windows-1252)";
}

struct InspectRequest {
    fs::path executable;
    std::optional<fs::path> extractTo;
};

// Accepts exactly one path (anything but "--extract") or "--extract <dir> <exe>"; every other
// shape returns none, which prints the usage.
std::optional<InspectRequest> parseArguments(const std::vector<std::string>& arguments) {
    if (arguments.size() == 1 && arguments[0] != "--extract") return InspectRequest{arguments[0], std::nullopt};
    if (arguments.size() == 3 && arguments[0] == "--extract") return InspectRequest{arguments[2], arguments[1]};
    return std::nullopt;
}

int fail(const fs::path& path, const std::string& what) {
    std::fprintf(stderr, "%s\n", describe(PackError{path.string(), 0, "", what}).c_str());
    return 1;
}

Expected<std::vector<unsigned char>, std::string> readWholeFile(const fs::path& path) {
    std::error_code error;
    // A missing path and a directory both fail here as "file not found" before any read.
    if (!fs::is_regular_file(path, error)) return std::string("file not found");
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::string("cannot read file");
    return bytes;
}

// Creates the parent directories first, since sources may sit in subdirectories. It fails if
// either creating those directories or writing the stream failed.
bool writeFile(const fs::path& path, const unsigned char* bytes, std::size_t size) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    out.close();
    return !error && out.good();
}

// Into an empty or new directory only, so nothing of an earlier run mixes in;
// on failure what was written goes again.
std::optional<std::string> writeExtraction(const fs::path& dir, const std::vector<unsigned char>& file,
                                           const PackedImage& image, const RecoveredProject& project) {
    std::error_code error;
    // existed decides what cleanup removes: only what this run writes into the empty directory, or
    // the whole directory when this run created it.
    const bool existed = fs::exists(dir, error);
    if (existed && (!fs::is_directory(dir, error) || !fs::is_empty(dir, error)))
        return "extract directory " + dir.string() + " exists and is not an empty directory";
    // create_directories returns false for a directory that already exists, so only a set error
    // counts as failure.
    if (!fs::create_directories(dir, error) && error) return "cannot create " + dir.string() + ": " + error.message();
    ScopeExit removeAgain([&] {
        std::error_code ignored;
        if (existed) {
            fs::remove_all(dir / kExtractedFilesDirectory, ignored);
            fs::remove(dir / kExtractedProjectName, ignored);
        } else {
            fs::remove_all(dir, ignored);
        }
    });
    for (const RecoveredFile& extracted : project.files) {
        // Each recovered file names its archive entry by index, and the unmasked bytes of that
        // entry are what get written.
        const std::vector<unsigned char> bytes = unmaskedEntry(file, image.entries[extracted.entry]);
        if (!writeFile(dir / extracted.source, bytes.data(), bytes.size()))
            return "cannot write " + (dir / extracted.source).string();
    }
    const auto* toml = reinterpret_cast<const unsigned char*>(project.toml.data());
    if (!writeFile(dir / kExtractedProjectName, toml, project.toml.size()))
        return "cannot write " + (dir / kExtractedProjectName).string();
    // Dismissing the cleanup keeps everything written once every write has succeeded.
    removeAgain.dismiss();
    return std::nullopt;
}

}  // namespace

std::string inspectReport(const PackedImage& image, const RecoveredProject& project) {
    std::string report = "architecture: " + image.architecture + "\n";
    report += "subsystem: " + image.subsystem + "\n";
    const std::vector<std::string>& types = image.resourceTypes;
    std::string resources;
    for (const std::string& type : types) resources += (resources.empty() ? "" : ", ") + type;
    report += "resources: " + (types.empty() ? std::string("none") : resources) + "\n";
    if (image.signature)
        report += "signature: " + std::to_string(image.signature->size) + " bytes at offset " +
                  std::to_string(image.signature->offset) + "\n";
    // The block's size is archiveStart - blockStart, since the archive follows the configuration
    // block.
    report += "configuration block: offset " + std::to_string(image.blockStart) + ", " +
              std::to_string(image.archiveStart - image.blockStart) + " bytes\n";
    report += "\n" + project.toml + "\n";
    report += "archive: " + std::to_string(image.entries.size()) + " entries, offset " +
              std::to_string(image.archiveStart) + "\n";
    for (std::size_t i = 0; i < image.entries.size(); ++i) {
        // Entries are named by position in project.files; an entry beyond that list shows "(no
        // name)".
        const std::string name = i < project.files.size() ? shownName(project.files[i].name) : "(no name)";
        report += "  " + std::to_string(image.entries[i].size) + "  " + name + "\n";
    }
    if (!project.problems.empty()) {
        report += "\nnot reproducible by a project file:\n";
        for (const std::string& problem : project.problems) report += "  " + problem + "\n";
    }
    return report;
}

int inspectCommand(const std::vector<std::string>& arguments) {
    const auto request = parseArguments(arguments);
    if (!request) {
        std::fputs(kInspectUsage, stderr);
        return 1;
    }
    const auto file = readWholeFile(request->executable);
    if (!file) return fail(request->executable, file.error());
    const auto image = readPackedImage(file.value());
    if (!image) return fail(request->executable, image.error());
    const RecoveredProject project = recoverProject(image.value());
    if (request->extractTo) {
        // Only the first problem is reported; the report prints them all when no extraction is
        // asked for.
        if (!project.problems.empty())
            return fail(request->executable, "no project file packs these bytes again: " + project.problems.front());
        if (const auto problem = writeExtraction(*request->extractTo, file.value(), image.value(), project))
            return fail(*request->extractTo, *problem);
    }
    const std::string report = inspectReport(image.value(), project);
    std::fwrite(report.data(), 1, report.size(), stdout);
    return 0;
}

}  // namespace tavik::pack
