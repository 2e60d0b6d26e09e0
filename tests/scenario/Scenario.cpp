/*
 * Provides the harness for the scenario tests: it gives each test a fresh working directory, runs
 * the packer and packed programs under Wine through scripts/wine-run, and gathers what they wrote.
 * Every child process goes through spawnAndWait, which merges an environment, sends output to
 * files and kills the whole process group on timeout. Scenario owns the test's directory and its
 * tmp subdirectory. pack and withAppended make executables there, and run starts one under Wine
 * with TMP and TEMP pointing at tmp, then collects stdout, stderr and any log file that appeared
 * during the run. Paths handed to Wine go through windowsPath.
 */
#include "tests/scenario/Scenario.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace tavik::scenario {

namespace {

// Names the scenario directory; outside a running test it gives "no-test".
std::string testName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? std::string(info->test_suite_name()) + "." + info->name() : "no-test";
}

// exitCode stays -1 when the spawn fails or when the child is killed on timeout.
struct ChildResult {
    int exitCode = -1;
    bool timedOut = false;
};

// Runs argv with stdout/stderr into files and the given extra environment;
// the child leads its own process group so a hung Wine can be killed whole.
ChildResult spawnAndWait(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                         const fs::path& outFile, const fs::path& errFile, int timeoutSeconds) {
    // An inherited variable is kept only when env does not name it, so env overrides. For example,
    // TAVIK_LOG in env replaces an inherited TAVIK_LOG.
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (env.count(name) == 0) envStrings.push_back(entry);
    }
    for (const auto& [name, value] : env) envStrings.push_back(name + "=" + value);
    // posix_spawn takes null-terminated arrays of char*. The pointers point into envStrings and
    // args, which must outlive the call.
    std::vector<char*> envp;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& s : args) argp.push_back(s.data());
    argp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdin comes from /dev/null, so a child that reads input sees end of file instead of waiting.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Process group 0 makes the child's pid its group id, which the kill(-pid) below relies on.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv[0] must be a path to the program.
    const int spawned = posix_spawn(&pid, argp[0], &actions, &attributes, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ChildResult result;
    if (spawned != 0) return result;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    for (;;) {
        // Polls instead of blocking, so the deadline is checked every 20 ms.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            // The negative pid signals the whole group, including processes the script started.
            // The child is then reaped so it leaves no zombie.
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.timedOut = true;
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A child ended by a signal reports 128 plus the signal number, as shells do; SIGKILL gives
    // 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// Any architecture other than "win32" selects the 64-bit build.
fs::path winBuildDir(const std::string& arch) { return arch == "win32" ? TAVIK_WIN32_BUILD : TAVIK_WIN64_BUILD; }

// Removes a leading UTF-8 byte order mark, so comparisons on the first line of a log see its text.
std::string stripBom(std::string text) {
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    return text;
}

// Collects only files whose names start with rwt_nlog_; a missing directory yields none.
std::vector<fs::path> logFiles(const fs::path& dir) {
    std::vector<fs::path> files;
    if (!fs::is_directory(dir)) return files;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().rfind("rwt_nlog_", 0) == 0) files.push_back(entry.path());
    return files;
}

// Single-quotes each argument, closing, escaping and reopening around embedded quotes, so it's
// becomes 'it'\''s'.
std::string shellCommand(const std::vector<std::string>& argv) {
    std::string command;
    for (const std::string& arg : argv) {
        std::string quoted = "'";
        for (const char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        command += (command.empty() ? "" : " ") + quoted + "'";
    }
    return command;
}

}  // namespace

// Read once from TAVIK_SCENARIO_ARCH; when it is unset the architecture is win64.
const std::string& architecture() {
    static const std::string arch = [] {
        const char* value = std::getenv("TAVIK_SCENARIO_ARCH");
        return std::string(value ? value : "win64");
    }();
    return arch;
}

// Returns empty when Wine can run cmd. On exit 77 the script's output, without its "SKIPPED: "
// prefix, becomes the reason; any other nonzero exit gives a generic reason with the code.
std::string wineUnavailableReason(const std::string& arch) {
    const fs::path out = fs::temp_directory_path() / ("tavik-wine-probe-" + std::to_string(getpid()));
    const ChildResult probe = spawnAndWait({(sourceDir() / "scripts/wine-run").string(), arch, "cmd", "/c", "exit"},
                                           {}, out, out.string() + ".err", 120);
    std::string reason;
    if (probe.exitCode == 77) {
        reason = readFile(out);
        if (reason.rfind("SKIPPED: ", 0) == 0) reason.erase(0, 9);
    }
    else if (probe.exitCode != 0) reason = "Wine for " + arch + " failed to start (exit " + std::to_string(probe.exitCode) + ")";
    fs::remove(out);
    fs::remove(out.string() + ".err");
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
    return reason;
}

int runWineTool(const std::vector<std::string>& arguments) {
    std::string ignored;
    return runWineTool(arguments, ignored);
}

// Runs a program through wine-run for the current architecture with a 120 s limit. output receives
// stdout only, stderr is discarded, and a timeout returns -1.
int runWineTool(const std::vector<std::string>& arguments, std::string& output) {
    std::vector<std::string> argv = {(sourceDir() / "scripts/wine-run").string(), architecture()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const fs::path out = fs::temp_directory_path() / ("tavik-wine-tool-" + std::to_string(getpid()));
    const ChildResult r = spawnAndWait(argv, {{"TAVIK_WINE_ROOT", TAVIK_WINE_ROOT}}, out, out.string() + ".err", 120);
    output = readFile(out);
    fs::remove(out);
    fs::remove(out.string() + ".err");
    return r.exitCode;
}

fs::path sourceDir() { return TAVIK_SOURCE_DIR; }
// Sorted so tests can compare against fixed ordered lists; the directory iterator throws if dir
// does not exist.
std::vector<std::string> entriesOf(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Matches substrings of the direct entries' names only, without descending into subdirectories.
bool anyEntryContains(const fs::path& dir, const std::string& part) {
    const auto names = entriesOf(dir);
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return n.find(part) != std::string::npos; });
}

// The names scripts/wine-env.sh gives the prefixes.
fs::path winePrefix() { return fs::path(TAVIK_WINE_ROOT) / (architecture() == "win32" ? "prefix32" : "prefix64"); }
fs::path packerPath() { return TAVIK_PACKER; }
fs::path templatePath(const std::string& arch) { return winBuildDir(arch) / "launcher/win/launcher.exe"; }
fs::path consoleTemplatePath(const std::string& arch) {
    return winBuildDir(arch) / "launcher/win/launcher-console.exe";
}
fs::path supportProgram(const std::string& fileName) { return winBuildDir(architecture()) / "tests/support" / fileName; }

// Under Wine, Z: maps to the Unix root. /tmp/a/../b.exe becomes Z:\tmp\b.exe after normalising.
std::string windowsPath(const fs::path& unixPath) {
    std::string text = "Z:" + fs::absolute(unixPath).lexically_normal().string();
    for (char& c : text)
        if (c == '/') c = '\\';
    return text;
}

// Reads in binary mode; a file that cannot be opened yields an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Returns true if any line of the log contains fragment; an empty log gives false.
bool RunResult::hasLine(const std::string& fragment) const {
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.find(fragment) != std::string::npos) return true;
    return false;
}

// Wipes the directory first, so files from an earlier run of the same test cannot affect this one.
// tmp is what run passes as TMP and TEMP.
Scenario::Scenario() {
    dir_ = fs::path(TAVIK_SCENARIO_ROOT) / architecture() / testName();
    fs::remove_all(dir_);
    temp_ = dir_ / "tmp";
    fs::create_directories(temp_);
}

Scenario::~Scenario() = default;

fs::path Scenario::writeFile(const std::string& relative, const std::string& content) {
    const fs::path path = dir_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// Returns the packer's exit code and fills outputText with its stderr. The project is always
// written as project.toml, replacing the previous one, and the architecture's template is used
// unless options.templateFile is set.
int Scenario::packRaw(const std::string& projectToml, const fs::path& output, std::string& outputText,
                      const PackOptions& options) {
    const fs::path project = writeFile("project.toml", projectToml);
    const fs::path errFile = dir_ / "pack.err";
    std::vector<std::string> argv = {packerPath().string(), "--runtime-jar", TAVIK_RUNTIME_JAR};
    argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
    const fs::path chosen = options.templateFile.empty() ? templatePath(architecture()) : options.templateFile;
    argv.insert(argv.end(), {chosen.string(), project.string(), output.string()});
    const ChildResult r = spawnAndWait(argv, {}, dir_ / "pack.out", errFile, 60);
    outputText = readFile(errFile);
    return r.exitCode;
}

// A failing pack is recorded as a test failure, but the path is still returned.
fs::path Scenario::pack(const std::string& projectToml, const std::string& exeName, const PackOptions& options) {
    const fs::path exe = dir_ / exeName;
    std::string diagnostics;
    const int code = packRaw(projectToml, exe, diagnostics, options);
    EXPECT_EQ(code, 0) << diagnostics;
    return exe;
}

// Copies the plain template and appends raw bytes, for tests that craft a trailing block without
// the packer.
fs::path Scenario::withAppended(const std::string& bytes, const std::string& exeName) {
    const fs::path exe = dir_ / exeName;
    fs::copy_file(templatePath(architecture()), exe, fs::copy_options::overwrite_existing);
    std::ofstream(exe, std::ios::binary | std::ios::app) << bytes;
    return exe;
}

RunResult Scenario::run(const fs::path& exe, const RunOptions& options) {
    // envrun.exe receives TMP, TEMP and the winEnv assignments before "--" and the program after
    // it. TMP and TEMP point at the scenario's tmp, so a run's extracted files land there.
    const std::string tmp = windowsPath(temp_);
    std::vector<std::string> argv = {(sourceDir() / "scripts/wine-run").string(), architecture(),
                                     (winBuildDir(architecture()) / "tests/support/envrun.exe").string(),
                                     "TMP=" + tmp, "TEMP=" + tmp};
    for (const auto& [name, value] : options.winEnv) argv.push_back(name + "=" + value);
    argv.push_back("--");
    if (options.throughCmd) argv.insert(argv.end(), {"cmd", "/c"});
    argv.push_back(windowsPath(exe));
    for (const auto& a : options.arguments) argv.push_back(a);

    // Under script the command runs with a pseudo-terminal; the argument list is flattened into
    // one shell-quoted string for it.
    if (options.console) argv = {"/usr/bin/script", "-qec", shellCommand(argv), "/dev/null"};

    // emplace keeps any value the caller put in options.env. Otherwise TAVIK_LOG is empty unless
    // log is set, and RUNWRIGHT_LOG is cleared.
    std::map<std::string, std::string> env = options.env;
    env.emplace("TAVIK_LOG", options.log ? "yes" : "");
    env.emplace("RUNWRIGHT_LOG", "");
    env.emplace("TAVIK_WINE_ROOT", TAVIK_WINE_ROOT);

    // Remembers the log files present before the run; a file that appears afterwards becomes this
    // run's log, the last one found if several appear.
    const fs::path logDir = options.logDir.empty() ? temp_ : options.logDir;
    std::vector<fs::path> logsBefore = logFiles(logDir);
    RunResult result;
    // Runs may overlap (a second instance beside a first), so each has files of its own.
    static std::atomic<int> runs{0};
    // runs++ is atomic, so runs overlapping on two threads get distinct stems.
    const std::string stem = "run" + std::to_string(runs++);
    const fs::path outFile = dir_ / (stem + ".out");
    const fs::path errFile = dir_ / (stem + ".err");
    const ChildResult child = spawnAndWait(argv, env, outFile, errFile, options.timeoutSeconds);
    // A timeout fails the test, but whatever output was collected is still returned.
    EXPECT_FALSE(child.timedOut) << exe << " did not end within " << options.timeoutSeconds << " s";
    result.exitCode = child.exitCode;
    result.out = readFile(outFile);
    result.err = readFile(errFile);
    for (const fs::path& file : logFiles(logDir))
        if (std::find(logsBefore.begin(), logsBefore.end(), file) == logsBefore.end()) result.logFile = file;
    if (!result.logFile.empty()) result.log = stripBom(readFile(result.logFile));
    return result;
}

}  // namespace tavik::scenario
