// tavik-pack [options] [<template.exe>] <project.toml> <output.exe>
// tavik-pack inspect [--extract <dir>] <packed.exe>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/pack/CommandLine.h"
#include "tools/pack/Inspect.h"
#include "tools/pack/PackError.h"
#include "tools/pack/PackInput.h"
#include "tools/pack/Packer.h"

namespace {

namespace fs = std::filesystem;

// The distribution's layout: bin/tavik-pack beside lib/ and the template
// directories win64/ and win32/.
fs::path distributionRoot(const char* programPath) {
    std::error_code error;
    // Resolving /proc/self/exe follows symlinks, so a link to bin/tavik-pack elsewhere still finds
    // the real distribution. When that fails, argv[0] made absolute is used instead.
    const fs::path self = fs::canonical("/proc/self/exe", error);
    const fs::path program = error ? fs::absolute(programPath, error) : self;
    // /opt/tavik/bin/tavik-pack gives /opt/tavik.
    return program.parent_path().parent_path();
}

tavik::pack::PackRequest packRequest(tavik::pack::ToolCommand command, const fs::path& root) {
    tavik::pack::PackRequest request;
    // When no template is named, the request gets an empty path.
    request.templatePath = command.templatePath.value_or(fs::path());
    request.projectPath = std::move(command.projectPath);
    request.outputPath = std::move(command.outputPath);
    // Unless a runtime jar is named, the one under <root>/lib is used.
    request.runtimeJar = command.runtimeJar.value_or(root / "lib" / tavik::pack::kRuntimeJarName);
    request.distributionRoot = root;
    request.architecture = command.architecture;
    request.signing = std::move(command.signing);
    return request;
}

}  // namespace

int main(int argc, char** argv) {
    using tavik::pack::ToolAction;
    // inspect is checked before the pack options are parsed, since it takes arguments of its own;
    // argv + 2 skips the program name and the word inspect.
    if (argc > 1 && std::string(argv[1]) == "inspect")
        return tavik::pack::inspectCommand(std::vector<std::string>(argv + 2, argv + argc));
    auto command = tavik::pack::parseToolCommand(std::vector<std::string>(argv + 1, argv + argc));
    if (!command) {
        // A parse error prints its message followed by the usage text and exits with 1.
        std::fprintf(stderr, "tavik-pack: %s\n%s", command.error().c_str(), tavik::pack::kUsage);
        return 1;
    }
    switch (command.value().action) {
        case ToolAction::Help:
            std::fputs(tavik::pack::kUsage, stdout);
            return 0;
        case ToolAction::Version:
            std::puts("tavik-pack " TAVIK_VERSION);
            return 0;
        case ToolAction::Pack:
            break;
    }
    // Only the Pack action gets here. The distribution root is worked out only now, so help and
    // version never touch the file system.
    const auto error = tavik::pack::packLauncher(packRequest(std::move(command.value()), distributionRoot(argv[0])));
    if (!error) return 0;
    // A failed pack prints its description to standard error and exits with 1.
    std::fprintf(stderr, "%s\n", tavik::pack::describe(*error).c_str());
    return 1;
}
