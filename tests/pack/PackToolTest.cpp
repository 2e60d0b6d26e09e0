// The tavik-pack program itself: arguments, exit codes and its one error line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/pack/FakePe.h"
#include "tests/pack/ScratchDir.h"
#include "tests/pack/ToolRun.h"

namespace tavik::pack {
namespace {

namespace fs = std::filesystem;
using test::runTool;
using test::ScratchDir;
using test::ToolRun;
using ::testing::HasSubstr;

// Help and version print to stdout and exit 0. A single positional argument is rejected with exit
// 1, nothing on stdout, and on stderr an error line naming the expected positionals followed
// directly by the usage text. The expected version line is joined with the TAVIK_PROJECT_VERSION
// macro by string-literal concatenation.
TEST(PackTool, HelpVersionAndWrongArguments) {
    ScratchDir dir;
    const ToolRun help = runTool(dir, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_THAT(help.out, HasSubstr("usage: tavik-pack [options] [<template.exe>] <project.toml> <output.exe>"));
    EXPECT_THAT(help.out, HasSubstr("--sign-cert <file>"));

    const ToolRun version = runTool(dir, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "tavik-pack " TAVIK_PROJECT_VERSION "\n");
    EXPECT_EQ(version.err, "");

    const ToolRun wrong = runTool(dir, {"only-one"});
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_THAT(wrong.err, HasSubstr("tavik-pack: expected [<template.exe>] <project.toml> <output.exe>\nusage: tavik-pack"));
    EXPECT_EQ(wrong.out, "");
}

TEST(PackTool, PacksAndReportsFailureWithExitCodeOne) {
    ScratchDir dir;
    const fs::path templatePath = dir.write("launcher.exe", test::FakePe{}.bytes());
    const fs::path project = dir.write("project.toml", "[application]\nmain_class = 'M'\nmodule = 1\n");
    const fs::path output = dir / "app.exe";
    const fs::path runtimeJar = dir.write("tavik-runtime.jar", "runtime");

    // Naming the runtime jar makes the run independent of whatever lies around the tool binary.
    const ToolRun failed = runTool(dir, {"--runtime-jar", runtimeJar, templatePath, project, output});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.err, "tavik-pack: " + project.string() + ":3: application.module: expected a boolean, found an integer\n");
    EXPECT_FALSE(fs::exists(output));

    dir.write("project.toml", "[application]\nmain_class = 'M'\nmodule = true\n");
    const ToolRun packed = runTool(dir, {"--runtime-jar", runtimeJar, templatePath, project, output});
    EXPECT_EQ(packed.exitCode, 0) << packed.err;
    EXPECT_EQ(packed.err, "");
    EXPECT_GT(fs::file_size(output), test::FakePe::kDefaultPayloadOffset);
}

// Without --runtime-jar the jar is looked up in the distribution's lib
// directory; outside a distribution that fails before any output exists.
TEST(PackTool, MissingRuntimeJarFailsWithoutOutput) {
    ScratchDir dir;
    const fs::path templatePath = dir.write("launcher.exe", test::FakePe{}.bytes());
    const fs::path project = dir.write("project.toml", "[application]\nmain_class = 'M'\n");
    const fs::path output = dir / "app.exe";

    const ToolRun defaulted = runTool(dir, {templatePath, project, output});
    EXPECT_EQ(defaulted.exitCode, 1);
    // The default jar path is two parent_path steps above the tool, then lib/tavik-runtime.jar.
    // For example, <root>/bin/tavik-pack gives <root>/lib/tavik-runtime.jar.
    const fs::path expectedJar = fs::path(TAVIK_PACK_TOOL).parent_path().parent_path() / "lib/tavik-runtime.jar";
    EXPECT_EQ(defaulted.err, "tavik-pack: " + project.string() + ": runtime jar: file to embed not found: " +
                                 expectedJar.string() + "\n");

    // A named jar that is missing gives the same message with the named path, and still no output.
    const ToolRun named = runTool(dir, {"--runtime-jar", (dir / "absent.jar").string(), templatePath, project, output});
    EXPECT_EQ(named.exitCode, 1);
    EXPECT_THAT(named.err, HasSubstr("runtime jar: file to embed not found: " + (dir / "absent.jar").string()));
    EXPECT_FALSE(fs::exists(output));
}

// A distribution laid out as build.sh leaves it: the tool finds the runtime
// jar and the templates from where it lives, whatever the working directory.
TEST(PackTool, DefaultsComeFromTheDistributionLayout) {
    ScratchDir dir;
    const fs::path tool = dir / "dist/bin/tavik-pack";
    // The tool is copied to dist/bin so that dist is its parent's parent, where lib, win64 and
    // win32 are looked up.
    fs::create_directories(tool.parent_path());
    fs::copy_file(TAVIK_PACK_TOOL, tool);
    dir.write("dist/lib/tavik-runtime.jar", "runtime");
    // The templates differ only in their last section's raw size: win64 GUI keeps the default,
    // console uses 0x180 and win32 GUI uses 0x280. The output's prefix therefore shows which
    // template was chosen.
    test::FakePe console;
    console.sections.back().rawSize = 0x180;
    test::FakePe gui32;
    gui32.sections.back().rawSize = 0x280;
    dir.write("dist/win64/launcher.exe", test::FakePe{}.bytes());
    dir.write("dist/win64/launcher-console.exe", console.bytes());
    dir.write("dist/win32/launcher.exe", gui32.bytes());
    const fs::path project = dir.write("project.toml", "[application]\nmain_class = 'M'\nexecutable_kind = 'console'\n");
    const fs::path guiProject = dir.write("gui.toml", "[application]\nmain_class = 'M'\nexecutable_kind = 'gui'\n");

    struct Case {
        std::vector<std::string> arguments;
        std::vector<unsigned char> expectedTemplate;
    };
    const Case cases[] = {
        {{project, dir / "app.exe"}, console.bytes()},
        {{"--arch", "x86", guiProject, dir / "app.exe"}, gui32.bytes()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        std::string command = test::shellQuoted(tool.string());
        for (const std::string& argument : c.arguments) command += " " + test::shellQuoted(argument);
        // Running from / keeps the scratch directory out of the working directory, so only the
        // tool's own location can lead to dist.
        ASSERT_EQ(std::system(("cd / && " + command).c_str()), 0);
        const auto output = test::readBytes(dir / "app.exe");
        ASSERT_GT(output.size(), c.expectedTemplate.size());
        EXPECT_TRUE(std::equal(c.expectedTemplate.begin(), c.expectedTemplate.end(), output.begin()));
        // The projects embed no files, so the runtime jar is the only archive entry and ends the
        // file. Its 7 bytes "runtime" appear there XORed with 0xD6.
        const std::string tail(output.end() - 7, output.end());
        std::string runtime = "runtime";
        for (char& ch : runtime) ch = static_cast<char>(ch ^ 0xD6);  // the archive's masking
        EXPECT_EQ(tail, runtime);
    }
}

}  // namespace
}  // namespace tavik::pack
