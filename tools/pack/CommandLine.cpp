/*
 * Turns tavik-pack's arguments, without the program name, into a ToolCommand, or into a one-line
 * error text at the first problem. Help and version are recognised only as the sole argument.
 * Otherwise the leading "--" options are taken in pairs: applyOption writes them into the command,
 * and signing fields collect in a separate SigningRequest. settleSigning then checks that request
 * and copies it into the command only when complete. What remains must be two or three paths, and
 * the template is optional.
 */
#include "tools/pack/CommandLine.h"

#include <cstddef>
#include <string_view>

namespace tavik::pack {

const char* const kUsage =
    "usage: tavik-pack [options] [<template.exe>] <project.toml> <output.exe>\n"
    "       tavik-pack inspect [--extract <dir>] <packed.exe>\n"
    "       tavik-pack --help | --version\n"
    "\n"
    "Appends the configuration block described by <project.toml> and the files it\n"
    "embeds to a copy of the launcher <template.exe>, written to <output.exe>.\n"
    "Relative paths in the project file are relative to its directory.\n"
    "\n"
    "Without <template.exe> the distribution's template is taken from ../win64/\n"
    "(or ../win32/) beside this program: launcher-console.exe when the project's\n"
    "executable_kind is \"console\", launcher.exe otherwise.\n"
    "\n"
    "options:\n"
    "  --arch x64|x86           the default template's architecture (x64)\n"
    "  --runtime-jar <jar>      the launcher's Java runtime to embed, by default\n"
    "                           ../lib/tavik-runtime.jar beside this program\n"
    "  --sign-cert <file>       sign the output with Authenticode through osslsigncode:\n"
    "  --sign-key <file>        the certificate (PEM or DER) and its unencrypted key\n"
    "  --sign-timestamp <url>   an RFC 3161 time-stamp server for the signature\n"
    "\n"
    "inspect shows what a packed executable carries, as the project that packs it;\n"
    "--extract writes that project and the embedded files into <dir>.\n";

namespace {

using Parsed = Expected<ToolCommand, std::string>;

// Exact, case-sensitive match: "X64" is rejected.
std::optional<Architecture> architectureNamed(std::string_view name) {
    if (name == "x64") return Architecture::X64;
    if (name == "x86") return Architecture::X86;
    return std::nullopt;
}

// Sets the option's value; an error text when it cannot.
std::optional<std::string> applyOption(std::string_view option, const std::string& value, ToolCommand& command,
                                       SigningRequest& signing) {
    // A repeated option simply overwrites the earlier value; the signing fields are stored as
    // given and checked only by settleSigning.
    if (option == "--runtime-jar") {
        command.runtimeJar = value;
    } else if (option == "--arch") {
        const auto architecture = architectureNamed(value);
        if (!architecture) return "--arch takes x64 or x86, not \"" + value + "\"";
        command.architecture = *architecture;
    } else if (option == "--sign-cert") {
        signing.certificate = value;
    } else if (option == "--sign-key") {
        signing.key = value;
    } else if (option == "--sign-timestamp") {
        signing.timestampUrl = value;
    } else {
        return "unknown option " + std::string(option);
    }
    return std::nullopt;
}

// Any non-empty signing field counts as a request, so a lone --sign-timestamp fails for lacking a
// certificate and key. An empty value counts as not given.
std::optional<std::string> settleSigning(const SigningRequest& signing, ToolCommand& command) {
    const bool anySigning = !signing.certificate.empty() || !signing.key.empty() || !signing.timestampUrl.empty();
    if (!anySigning) return std::nullopt;
    if (signing.certificate.empty() || signing.key.empty())
        return std::string("signing needs both --sign-cert and --sign-key");
    command.signing = signing;
    return std::nullopt;
}

}  // namespace

Parsed parseToolCommand(const std::vector<std::string>& arguments) {
    ToolCommand command;
    // Help and version need to be the only argument. For example, "--help x" reaches the option
    // loop and fails as "unknown option --help".
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        command.action = ToolAction::Help;
        return command;
    }
    if (arguments.size() == 1 && arguments[0] == "--version") {
        command.action = ToolAction::Version;
        return command;
    }
    SigningRequest signing;
    std::size_t next = 0;
    // Every argument that starts with "--" before the paths is an option, so a path there cannot
    // start with "--". A single dash, as in "-h", is taken as a path.
    while (next < arguments.size() && arguments[next].rfind("--", 0) == 0) {
        const std::string& option = arguments[next];
        // An option given last has no value to take.
        if (next + 1 == arguments.size()) return "option " + option + " needs a value";
        if (auto problem = applyOption(option, arguments[next + 1], command, signing)) return *problem;
        next += 2;
    }
    if (auto problem = settleSigning(signing, command)) return *problem;
    // For example, "--arch x86 a.toml out.exe" leaves next = 2 and files = 2, so templatePath
    // stays empty; with three paths the first one is the template.
    const std::size_t files = arguments.size() - next;
    if (files != 2 && files != 3) return std::string("expected [<template.exe>] <project.toml> <output.exe>");
    if (files == 3) command.templatePath = arguments[next++];
    command.projectPath = arguments[next++];
    command.outputPath = arguments[next];
    return command;
}

}  // namespace tavik::pack
