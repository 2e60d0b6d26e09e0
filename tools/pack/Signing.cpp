/*
 * Builds the osslsigncode command line and runs an external program, turning a failed run into a
 * readable message. signingCommand only assembles the arguments. runProgram spawns the command
 * from PATH, with standard input from /dev/null and standard output and standard error joined into
 * one pipe. It reads that pipe to its end, then waits for the exit status. A failure message
 * carries the program name, how it ended and at most the last 2000 characters of what it printed.
 */
#include "tools/pack/Signing.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/ScopeExit.h"

// POSIX headers need not declare environ; it is passed to posix_spawnp so the child gets this
// process's environment.
extern char** environ;

namespace tavik::pack {
namespace {

// What a failed run printed: the end of it is where the reason is.
std::string lastLines(const std::string& text) {
    // Only the tail is kept: 5000 characters of output leave characters 3000 to 4999. Trailing
    // line breaks are dropped so the message ends on text.
    constexpr std::size_t kShown = 2000;
    std::string shown = text.size() > kShown ? text.substr(text.size() - kShown) : text;
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
    return shown;
}

std::string readAll(int descriptor) {
    std::string text;
    char chunk[4096];
    for (;;) {
        // A read interrupted by a signal (EINTR) is retried; end of file or any other error
        // returns what was read so far.
        const ssize_t got = ::read(descriptor, chunk, sizeof chunk);
        if (got > 0) {
            text.append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            return text;
        }
    }
}

}  // namespace

std::vector<std::string> signingCommand(const SigningRequest& request, const std::filesystem::path& unsignedInput,
                                        const std::filesystem::path& signedOutput) {
    // For example: osslsigncode sign -certs c.pem -key k.pem -ts <url> -in a.exe -out b.exe, where
    // -ts and its URL appear only when a time-stamp server is given.
    std::vector<std::string> command = {kSigningProgram, "sign", "-certs", request.certificate.string(),
                                        "-key",          request.key.string()};
    if (!request.timestampUrl.empty()) command.insert(command.end(), {"-ts", request.timestampUrl});
    command.insert(command.end(), {"-in", unsignedInput.string(), "-out", signedOutput.string()});
    return command;
}

std::optional<std::string> runProgram(const std::vector<std::string>& command) {
    int output[2];
    // Both ends are close-on-exec so the child does not inherit the read end; dup2 in the child
    // clears that flag on descriptors 1 and 2, which is how its output still reaches the pipe.
    if (::pipe2(output, O_CLOEXEC) != 0) return std::string("cannot create a pipe");
    ScopeExit closeReadEnd([&] { ::close(output[0]); });
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    ScopeExit destroyActions([&] { posix_spawn_file_actions_destroy(&actions); });
    // A program that asks for input gets end of file instead of waiting forever.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, output[1], 2);

    // posix_spawnp takes non-const char pointers, so the arguments are copied and their buffers
    // lent out; argv must end with a null pointer.
    std::vector<std::string> arguments = command;
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    const int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    ::close(output[1]);
    if (spawned != 0) return "cannot run " + command.front() + ": " + std::strerror(spawned);

    // The pipe is drained before waiting: a child that fills the pipe would block on write while
    // the parent blocked in waitpid.
    const std::string printed = readAll(output[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
    // posix_spawnp reports a program it cannot find as a child that exits with 127.
    const std::string ending = WIFEXITED(status) ? "ended with exit code " + std::to_string(WEXITSTATUS(status))
                                                 : "was ended by signal " + std::to_string(WTERMSIG(status));
    return command.front() + " " + ending + (printed.empty() ? "" : ": " + lastLines(printed));
}

}  // namespace tavik::pack
