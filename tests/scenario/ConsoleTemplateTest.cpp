// The console template run the way a user runs a command-line program: from
// cmd, in a console. What main prints reaches that console, cmd waits for the
// program and its exit code becomes %ERRORLEVEL%.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/scenario/Scenario.h"
#include "tests/scenario/TestRuntime.h"

namespace tavik::scenario {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const char* const kCommandLineProject = R"(
[application]
main_class = "com.example.Tool"
executable_kind = "console"
[java]
search_sequence = [ { kind = "A", value = "jre" } ]
)";

// A batch file runs its lines one after the other, so its echo shows the
// code of a program that cmd waited for.
fs::path batchRunning(Scenario& s, const fs::path& exe) {
    return s.writeFile("check.bat", "@echo off\r\n\"" + windowsPath(exe) +
                                        "\" /run first \"second arg\"\r\necho errorlevel %ERRORLEVEL%\r\n");
}

RunOptions inConsoleThroughCmd() {
    RunOptions options;
    options.console = true;
    options.throughCmd = true;
    return options;
}

TEST(ConsoleTemplate, OutputAndExitCodeReachTheCallingConsole) {
    Scenario s;
    TestRuntime jre(s.dir() / "jre");
    jre.mainPrints("tool says hello").mainPrints("tool is done").mainExits(7).create();
    const fs::path exe = s.pack(kCommandLineProject, "tool.exe", {consoleTemplatePath(architecture()), {}});

    const RunResult r = s.run(batchRunning(s, exe), inConsoleThroughCmd());

    EXPECT_THAT(withoutCarriageReturns(r.out), HasSubstr("tool says hello\ntool is done\nerrorlevel 7\n"));
    EXPECT_EQ(r.exitCode, 0) << "the batch file's own end";
    EXPECT_EQ(jre.mainArguments(), (std::vector<std::string>{"first", "second arg"}));
}

// The same program from the GUI template has no console to write to: the
// reason the console template exists.
TEST(ConsoleTemplate, TheGuiTemplateDoesNotReachTheConsole) {
    Scenario s;
    TestRuntime jre(s.dir() / "jre");
    jre.mainPrints("tool says hello").mainExits(7).create();
    const fs::path exe = s.pack(kCommandLineProject, "tool.exe");

    const RunResult r = s.run(batchRunning(s, exe), inConsoleThroughCmd());

    EXPECT_THAT(r.out, Not(HasSubstr("tool says hello")));
    EXPECT_THAT(r.out, HasSubstr("errorlevel"));
}

TEST(ConsoleTemplate, ExitCodeOfAFailedStartReachesCmd) {
    Scenario s;
    const fs::path exe = s.pack("[application]\nexecutable_kind = \"console\"\n[messages]\n1016 = \"No runtime here.\"\n",
                                "tool.exe", {consoleTemplatePath(architecture()), {}});

    const RunResult r = s.run(batchRunning(s, exe), inConsoleThroughCmd());

    EXPECT_THAT(withoutCarriageReturns(r.out), HasSubstr("No runtime here."));
    EXPECT_THAT(withoutCarriageReturns(r.out), HasSubstr("errorlevel 1\n"));
}

}  // namespace
}  // namespace tavik::scenario
