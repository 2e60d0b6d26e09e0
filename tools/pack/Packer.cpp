/*
 * Turns a project file into a packed executable. It reads the project, picks and reads a template,
 * and rebuilds the template's image up to its payload offset with any requested version, icon and
 * manifest resources. It then appends the configuration block and the archive, and signs the
 * result if asked to. Every check that can fail without touching the disk runs first. Output goes
 * to an exclusively created temporary file beside the target, which a ScopeExit removes on any
 * early return, and only the final rename makes the output appear.
 */
#include "tools/pack/Packer.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <system_error>
#include <vector>

#include "common/ScopeExit.h"
#include "tools/pack/Archive.h"
#include "tools/pack/BlockWriter.h"
#include "tools/pack/IconFile.h"
#include "tools/pack/Manifest.h"
#include "tools/pack/PeImage.h"
#include "tools/pack/ProjectFile.h"
#include "tools/pack/ResourceImage.h"
#include "tools/pack/VersionResource.h"

namespace tavik::pack {
namespace {

namespace fs = std::filesystem;

// The launcher positions its file through 32-bit offsets with no high part.
constexpr std::uint64_t kArchiveStartLimit = std::uint64_t{1} << 31;

// Errors about whole files carry the path and no project line or key.
PackError fileError(const fs::path& path, std::string what) { return {path.string(), 0, "", std::move(what)}; }

Expected<std::vector<unsigned char>> readBinary(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that fails to open gives an empty vector here, so is_open is what tells that case
    // apart from an empty file.
    if (!in.is_open() || in.bad()) return fileError(path, "cannot read");
    return bytes;
}

Expected<std::vector<unsigned char>> readTemplate(const fs::path& path) {
    std::error_code error;
    // The error_code overload keeps a permission or lookup problem from throwing; such a problem
    // simply reads as not found.
    if (!fs::is_regular_file(path, error)) return fileError(path, "template not found");
    auto bytes = readBinary(path);
    if (!bytes) return fileError(path, "cannot read template");
    return bytes;
}

Expected<std::vector<rsrc::Resource>> projectIcon(const PackInput& input, const IconSource& icon) {
    const auto problem = [&](const std::string& what) {
        // Icon problems point at the project line and key that named the icon, with the icon's
        // path added at the end.
        return PackError{input.projectPath, icon.where.line, icon.where.key, what + ": " + icon.source.string()};
    };
    std::error_code error;
    if (!fs::is_regular_file(icon.source, error)) return problem("icon file not found");
    const auto bytes = readBinary(icon.source);
    if (!bytes) return problem("cannot read icon file");
    auto resources = iconResources(bytes.value());
    if (!resources) return problem(resources.error());
    return std::move(resources.value());
}

Expected<std::vector<rsrc::Resource>> resourcesOf(const PackInput& input) {
    std::vector<rsrc::Resource> resources;
    const ResourceRequest& request = input.resources;
    if (request.version)
        resources.push_back({rsrc::kVersionType, std::uint16_t{1}, rsrc::kUsEnglish, versionResource(*request.version), 0});
    if (request.icon) {
        auto icon = projectIcon(input, *request.icon);
        if (!icon) return icon.error();
        resources.insert(resources.end(), icon.value().begin(), icon.value().end());
    }
    if (request.manifest) {
        const std::string xml = manifestXml(*request.manifest);
        // Resource 1: the manifest the loader reads for an executable.
        resources.push_back({rsrc::kManifestType, std::uint16_t{1}, rsrc::kNeutralLanguage, {xml.begin(), xml.end()}, 0});
    }
    return resources;
}

// The template up to its payload offset, with the project's resources when it names any.
Expected<std::vector<unsigned char>> packedImage(const fs::path& templatePath, const PackInput& input,
                                                 std::vector<unsigned char> image) {
    const auto payloadStart = payloadOffset(image);
    if (!payloadStart) return fileError(templatePath, payloadStart.error());
    // The certificate table entry's eight bytes, offset and size, are zeroed. The template's
    // signature does not come along past the payload offset, and without this the entry would
    // describe bytes that are not there.
    if (const auto entry = droppedSignatureEntry(image, payloadStart.value()))
        std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(*entry), 8, 0);
    if (input.resources.empty()) {
        image.resize(static_cast<std::size_t>(payloadStart.value()));
        return image;
    }
    auto resources = resourcesOf(input);
    if (!resources) return resources.error();
    auto withThem = withResources(image, payloadStart.value(), std::move(resources.value()));
    if (!withThem) return fileError(templatePath, withThem.error());
    return std::move(withThem.value());
}

// A fresh name beside the output, created exclusively so nothing else's file is overwritten.
Expected<fs::path> createTemporaryBeside(const fs::path& output) {
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = output;
        // Names look like "out.exe.tmp123456". When a name is already taken, fopen fails and
        // another number is tried, up to 100 times.
        candidate += ".tmp" + std::to_string(random() % 1000000);
        // Mode "x" opens only a file that does not exist yet, so two packers cannot take the same
        // temporary name.
        if (std::FILE* file = std::fopen(candidate.string().c_str(), "wbx")) {
            std::fclose(file);
            return candidate;
        }
        if (!fs::exists(candidate)) break;  // the directory itself is the problem
    }
    return fileError(output, "cannot create a temporary file beside the output");
}

// osslsigncode writes only a file that does not exist yet: the signed copy
// goes into a fresh directory beside the output, then replaces the unsigned file.
std::optional<PackError> sign(const SigningRequest& signing, const fs::path& unsignedFile, const fs::path& output) {
    std::string pattern = output.string() + ".signing-XXXXXX";
    // mkdtemp replaces the six X's in place and creates the directory, so pattern then holds its
    // real name.
    if (::mkdtemp(pattern.data()) == nullptr)
        return fileError(output, "cannot create a temporary directory beside the output");
    const fs::path directory = pattern;
    ScopeExit removeDirectory([&] {
        std::error_code ignored;
        fs::remove_all(directory, ignored);
    });
    const fs::path signedFile = directory / output.filename();
    if (auto failure = runProgram(signingCommand(signing, unsignedFile, signedFile)))
        return fileError(output, "signing failed: " + *failure);
    std::error_code error;
    // The signed copy replaces the unsigned temporary, not the output; packLauncher's own rename
    // puts it in place. The directory is removed on every path out of this function.
    fs::rename(signedFile, unsignedFile, error);
    if (error) return fileError(output, "cannot keep the signed file: " + error.message());
    return std::nullopt;
}

}  // namespace

std::optional<PackError> packLauncher(const PackRequest& request) {
    auto input = readProjectFile(request.projectPath, request.runtimeJar);
    if (!input) return input.error();
    const fs::path templatePath =
        !request.templatePath.empty()
            ? request.templatePath
            : defaultTemplate(request.distributionRoot, request.architecture, isConsoleProgram(input.value()));
    auto templateImage = readTemplate(templatePath);
    if (!templateImage) return templateImage.error();
    const auto image = packedImage(templatePath, input.value(), std::move(templateImage.value()));
    if (!image) return image.error();
    const std::vector<unsigned char> block = writeConfigBlock(input.value());
    // The archive starts right after the image and the block, so their sum must stay below 2^31.
    // An image of 2,147,000,000 bytes plus a 483,648-byte block reaches exactly 2,147,483,648 and
    // is refused.
    if (image.value().size() + block.size() >= kArchiveStartLimit)
        return fileError(templatePath,
                         "template and configuration block reach 2 GiB; the launcher cannot read past that");
    // This runs before any temporary file exists, so a problem found here leaves nothing behind on
    // disk.
    if (auto problem = checkFilesToEmbed(input.value())) return problem;

    const auto temporary = createTemporaryBeside(request.outputPath);
    if (!temporary) return temporary.error();
    ScopeExit removeTemporary([&] {
        std::error_code ignored;
        fs::remove(temporary.value(), ignored);
    });
    {
        // The stream lives in this block so that it is closed before signing and renaming touch
        // the file.
        std::ofstream out(temporary.value(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.value().data()),
                  static_cast<std::streamsize>(image.value().size()));
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
        if (auto problem = writeArchive(out, input.value())) return problem;
        out.close();
        // close() flushes the stream, so a failed write shows in the stream state only after it.
        if (!out) return fileError(request.outputPath, "cannot write output");
    }
    if (request.signing)
        if (auto problem = sign(*request.signing, temporary.value(), request.outputPath)) return problem;
    std::error_code error;
    // Best effort: the packed file gets the template's mode, execute bits included.
    fs::permissions(temporary.value(), fs::status(templatePath, error).permissions(), error);
    // rename clears the error_code on success, so a failed status or permissions call above does
    // not count against it.
    fs::rename(temporary.value(), request.outputPath, error);
    if (error) return fileError(request.outputPath, "cannot create output: " + error.message());
    // After the rename the temporary name no longer exists; dismissing skips the removal.
    removeTemporary.dismiss();
    return std::nullopt;
}

}  // namespace tavik::pack
