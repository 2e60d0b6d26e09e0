#pragma once
// A packing request with a named template, the form most tests pack with.
#include <filesystem>
#include <optional>

#include "tools/pack/Packer.h"

namespace tavik::pack::test {

inline PackRequest requestFor(std::filesystem::path templatePath, std::filesystem::path projectPath,
                              std::filesystem::path outputPath,
                              std::optional<std::filesystem::path> runtimeJar = std::nullopt) {
    PackRequest request;
    request.templatePath = std::move(templatePath);
    request.projectPath = std::move(projectPath);
    request.outputPath = std::move(outputPath);
    request.runtimeJar = std::move(runtimeJar);
    return request;
}

}  // namespace tavik::pack::test
