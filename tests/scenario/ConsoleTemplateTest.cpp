// The console template run the way a user runs a command-line program: from
// cmd, in a console. What main prints reaches that console, cmd waits for the
// program and its exit code becomes %ERRORLEVEL%.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/scenario/Scenario.h"
#include "tests/scenario/TestRuntime.h"

namespace tavik::scenario {
namespace {

using ::testing::_;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::StartsWith;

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

// What the console shows: Wine's console writes cursor controls around each
// write and ends lines with CR CR LF.
std::string consoleText(const std::string& raw) {
    std::string text;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\x1B' && i + 1 < raw.size() && raw[i + 1] == '[') {
            i += 2;
            while (i < raw.size() && !(raw[i] >= '@' && raw[i] <= '~')) ++i;
        } else if (raw[i] != '\r') {
            text += raw[i];
        }
    }
    return text;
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

    EXPECT_EQ(consoleText(r.out), "tool says hello\ntool is done\nerrorlevel 7\n");
    const auto arguments = jre.mainArguments();
    ASSERT_TRUE(arguments);
    EXPECT_THAT(*arguments, ElementsAre(_, _, _, _, _, windowsPath(exe), "first", "second arg"));
}

TEST(ConsoleTemplate, ExitCodeOfAFailedStartReachesCmd) {
    Scenario s;
    const fs::path exe = s.pack("[application]\nexecutable_kind = \"console\"\n[messages]\n1016 = \"No runtime here.\"\n",
                                "tool.exe", {consoleTemplatePath(architecture()), {}});

    const RunResult r = s.run(batchRunning(s, exe), inConsoleThroughCmd());

    EXPECT_THAT(consoleText(r.out), StartsWith("No runtime here."));
    EXPECT_THAT(consoleText(r.out), EndsWith("errorlevel 1\n"));
}

}  // namespace
}  // namespace tavik::scenario
