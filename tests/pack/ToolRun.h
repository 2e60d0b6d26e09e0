#pragma once
// Runs the tavik-pack program itself and collects its exit code and output.
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/pack/ScratchDir.h"

namespace tavik::pack::test {

struct ToolRun {
    int exitCode;
    std::string out;
    std::string err;
};

inline std::string shellQuoted(const std::string& argument) { return "'" + argument + "'"; }

// The output goes through files in `dir`, removed again afterwards.
inline ToolRun runTool(const ScratchDir& dir, const std::vector<std::string>& arguments) {
    std::string command = shellQuoted(TAVIK_PACK_TOOL);
    for (const std::string& argument : arguments) command += " " + shellQuoted(argument);
    command += " >" + shellQuoted((dir / "tool.out").string()) + " 2>" + shellQuoted((dir / "tool.err").string());
    const int status = std::system(command.c_str());
    const auto text = [&](const char* name) {
        const auto bytes = readBytes(dir / name);
        std::filesystem::remove(dir / name);
        return std::string(bytes.begin(), bytes.end());
    };
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text("tool.out"), text("tool.err")};
}

}  // namespace tavik::pack::test
