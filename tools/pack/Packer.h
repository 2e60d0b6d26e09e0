#pragma once
// Packing as a whole: template cut at its payload offset, configuration
// block, archive. The output appears only when everything succeeded.
#include <filesystem>
#include <optional>

#include "tools/pack/PackError.h"
#include "tools/pack/Signing.h"
#include "tools/pack/Templates.h"

namespace tavik::pack {

struct PackRequest {
    // Empty: the distribution's template for the program's kind and `architecture`.
    std::filesystem::path templatePath;
    std::filesystem::path projectPath;
    std::filesystem::path outputPath;
    // The launcher's Java entry runtime, embedded ahead of the project's files
    // unless the project embeds a file of that name itself.
    std::optional<std::filesystem::path> runtimeJar;
    std::filesystem::path distributionRoot;  // holding win64/ and win32/
    Architecture architecture = Architecture::X64;
    std::optional<SigningRequest> signing;  // signs the output before it appears
};

// Writes to a temporary file beside the output (a second one for the signed
// copy) and renames it at the end; on failure those files are gone and an
// existing output is left as it was.
std::optional<PackError> packLauncher(const PackRequest& request);

}  // namespace tavik::pack
