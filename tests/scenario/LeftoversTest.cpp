// What runs leave in the temporary base: a normal end keeps its directory for
// the application's lifetime, the next start removes those of launchers that
// have ended, and never one whose launcher still runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/scenario/Scenario.h"
#include "tests/scenario/TestRuntime.h"

namespace tavik::scenario {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::IsSupersetOf;
using ::testing::StartsWith;

const char* const kProject = R"(
[application]
main_class = "com.example.Main"
executable_kind = "console"
[java]
search_sequence = [ { kind = "A", value = "jre" } ]
[files]
embed = [ "a.jar", "b.jar", "c.jar", "notes.txt", { source = "notes.txt", name = "doc\\notes.txt" } ]
)";

// Three jars of 256 KiB and a text file, in the archive and beside it.
void writeApplicationFiles(Scenario& s) {
    for (const char* jar : {"a.jar", "b.jar", "c.jar"}) s.writeFile(jar, std::string(256 * 1024, jar[0]));
    s.writeFile("notes.txt", "read me");
}

// The run directory the VM was told of, by its name in the temporary base.
std::string runDirectoryName(const TestRuntime& jre) {
    for (const std::string& option : jre.vmOptions()) {
        const std::string prefix = "-Dtavik.tempDir=";
        if (option.rfind(prefix, 0) == 0) return option.substr(option.rfind('\\') + 1);
    }
    return {};
}

// The launcher's entries in the temporary base: run directories and placeholders.
std::vector<std::string> launcherEntries(const Scenario& s) {
    std::vector<std::string> names;
    for (const std::string& name : entriesOf(s.tempDir()))
        if (name.rfind("tvk", 0) == 0) names.push_back(name);
    return names;
}

std::string placeholderOf(const std::string& runDirectory) { return runDirectory.substr(0, runDirectory.rfind("_dir")); }

TEST(Leftovers, NormalRunsInARowLeaveOnlyTheLastRunsDirectoryBehind) {
    Scenario s;
    writeApplicationFiles(s);
    TestRuntime jre(s.dir() / "jre");
    jre.create();
    const fs::path exe = s.pack(kProject);
    // Earlier runs' remains: one without its placeholder, one whose placeholder
    // nobody holds; and names no launcher makes, which stay.
    s.writeFile("tmp/tvk1A.tmp_dir100/a.jar", "old");
    s.writeFile("tmp/tvk2B.tmp_dir200/doc/notes.txt", "old");
    s.writeFile("tmp/tvk2B.tmp", "");
    const std::vector<std::string> foreign = {"tvk3C.tmp_dir300.bak", "tvk4D.tmp_dirX"};
    for (const std::string& name : foreign) s.writeFile("tmp/" + name + "/keep.txt", "keep");
    s.writeFile("tmp/tvk5E.tmp_dir500", "a file, not a directory");

    std::string last;
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        fs::remove(jre.jvmDll().parent_path() / "jvm-calls.log");
        RunOptions options = directRun();
        options.log = false;
        const RunResult r = s.run(exe, options);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_THAT(jre.jvmCalls(), Contains(AllOf(StartsWith("holds "), EndsWith("\\a.jar")))) << "the VM holds its jars open";
        last = runDirectoryName(jre);
        ASSERT_FALSE(last.empty());
    }
    std::vector<std::string> expected = {placeholderOf(last), last, "tvk5E.tmp_dir500"};
    expected.insert(expected.end(), foreign.begin(), foreign.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(launcherEntries(s), expected);
    EXPECT_EQ(entriesOf(s.tempDir() / last), (std::vector<std::string>{"a.jar", "b.jar", "c.jar", "doc", "notes.txt", "tavik-runtime.jar"}));
    for (const std::string& name : foreign) EXPECT_EQ(readFile(s.tempDir() / name / "keep.txt"), "keep");
}

// The first instance's VM waits while a second one starts, runs and ends; the
// files the first extracted, and one it added later, are all still there.
TEST(Leftovers, ASecondInstanceNeverTakesAFileOfARunningFirst) {
    Scenario s;
    writeApplicationFiles(s);
    TestRuntime firstJre(s.dir() / "first" / "jre");
    firstJre.mainWaitsFor("release").create();
    TestRuntime secondJre(s.dir() / "second" / "jre");
    secondJre.create();
    const fs::path exe = s.pack(kProject);
    fs::create_directories(s.dir() / "first");
    fs::create_directories(s.dir() / "second");
    fs::copy_file(exe, s.dir() / "first" / "app.exe");
    fs::copy_file(exe, s.dir() / "second" / "app.exe");

    RunResult firstResult;
    std::thread first([&] {
        RunOptions options = directRun();
        options.log = false;
        firstResult = s.run(s.dir() / "first" / "app.exe", options);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (runDirectoryName(firstJre).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string firstDirectory = runDirectoryName(firstJre);
    if (!firstDirectory.empty()) s.writeFile("tmp/" + firstDirectory + "/later.txt", "extracted later");

    RunOptions options = directRun();
    options.log = false;
    const RunResult second = s.run(s.dir() / "second" / "app.exe", options);
    const std::vector<std::string> whileFirstRan = firstDirectory.empty() ? std::vector<std::string>{}
                                                                         : entriesOf(s.tempDir() / firstDirectory);
    std::ofstream(firstJre.jvmDll().parent_path() / "release") << "";
    first.join();

    ASSERT_FALSE(firstDirectory.empty()) << "the first instance never reached its VM";
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(firstResult.exitCode, 0) << firstResult.err;
    EXPECT_EQ(whileFirstRan, (std::vector<std::string>{"a.jar", "b.jar", "c.jar", "doc", "later.txt", "notes.txt",
                                                    "tavik-runtime.jar"}));
    EXPECT_EQ(readFile(s.tempDir() / firstDirectory / "doc" / "notes.txt"), "read me");
    EXPECT_THAT(launcherEntries(s), IsSupersetOf({firstDirectory, placeholderOf(firstDirectory),
                                                  runDirectoryName(secondJre), placeholderOf(runDirectoryName(secondJre))}));

    // Both have ended now: a third start leaves only its own.
    fs::remove(secondJre.jvmDll().parent_path() / "jvm-calls.log");
    const RunResult third = s.run(s.dir() / "second" / "app.exe", options);
    EXPECT_EQ(third.exitCode, 0) << third.err;
    const std::string thirdDirectory = runDirectoryName(secondJre);
    EXPECT_THAT(launcherEntries(s), ElementsAre(placeholderOf(thirdDirectory), thirdDirectory));
}

// A start that fails after extraction takes its directory and placeholder with it.
TEST(Leftovers, TheErrorPathRemovesItsDirectoryAndPlaceholder) {
    Scenario s;
    writeApplicationFiles(s);
    TestRuntime jre(s.dir() / "jre");
    jre.failVmCreation().create();
    const RunResult r = s.run(s.pack(kProject), directRun());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.hasLine("extracting files done")) << r.log;
    EXPECT_THAT(launcherEntries(s), ElementsAre());
}

}  // namespace
}  // namespace tavik::scenario
