// The packer's command line read into plain data, its one-line errors, and
// the signing program's command and report.
#include "tools/pack/CommandLine.h"

#include <gtest/gtest.h>

namespace tavik::pack {
namespace {

namespace fs = std::filesystem;
using Arguments = std::vector<std::string>;

// Each case is checked against every field of the parsed command. Two positional arguments leave
// templatePath empty and three fill it, and the architecture is X64 unless --arch says otherwise.
// A repeated option keeps its last value, and since no case names a signing option, signing stays
// empty and the action stays Pack.
TEST(ToolCommandLine, ReadsFilesAndOptions) {
    struct Case {
        const char* name;
        Arguments arguments;
        std::optional<std::string> templatePath;
        std::string project;
        std::string output;
        std::optional<std::string> runtimeJar;
        Architecture architecture;
    };
    // Every option here comes before the files; the refusal test shows that an option placed after
    // them counts as one more file.
    const Case cases[] = {
        {"template named", {"t.exe", "p.toml", "o.exe"}, "t.exe", "p.toml", "o.exe", std::nullopt, Architecture::X64},
        {"template left to the packer", {"p.toml", "o.exe"}, std::nullopt, "p.toml", "o.exe", std::nullopt,
         Architecture::X64},
        {"x86", {"--arch", "x86", "p.toml", "o.exe"}, std::nullopt, "p.toml", "o.exe", std::nullopt,
         Architecture::X86},
        {"x64 said", {"--arch", "x64", "p.toml", "o.exe"}, std::nullopt, "p.toml", "o.exe", std::nullopt,
         Architecture::X64},
        {"runtime jar and architecture beside a named template",
         {"--runtime-jar", "r.jar", "--arch", "x86", "t.exe", "p.toml", "o.exe"}, "t.exe", "p.toml", "o.exe",
         "r.jar", Architecture::X86},
        {"the last of a repeated option", {"--arch", "x86", "--arch", "x64", "p.toml", "o.exe"}, std::nullopt,
         "p.toml", "o.exe", std::nullopt, Architecture::X64},
    };
    for (const Case& c : cases) {
        // The loop body is shared by all cases, so the case name is attached to any failure inside
        // this iteration.
        SCOPED_TRACE(c.name);
        const auto parsed = parseToolCommand(c.arguments);
        // On a failed parse, ASSERT leaves the whole test and prints the parse error, so value()
        // below is only read from a success.
        ASSERT_TRUE(parsed) << parsed.error();
        const ToolCommand& command = parsed.value();
        EXPECT_EQ(command.action, ToolAction::Pack);
        EXPECT_EQ(command.templatePath, c.templatePath);
        EXPECT_EQ(command.projectPath, c.project);
        EXPECT_EQ(command.outputPath, c.output);
        EXPECT_EQ(command.runtimeJar, c.runtimeJar);
        EXPECT_EQ(command.architecture, c.architecture);
        EXPECT_FALSE(command.signing);
    }
}

TEST(ToolCommandLine, SigningNeedsCertificateAndKey) {
    // With no --sign-timestamp the URL is the empty string, which signingCommand takes as no time
    // stamp; the next call shows that the signing options may come in any order.
    const auto both = parseToolCommand({"--sign-cert", "c.pem", "--sign-key", "k.pem", "p.toml", "o.exe"});
    ASSERT_TRUE(both) << both.error();
    // ASSERT because the lines after it dereference signing.
    ASSERT_TRUE(both.value().signing);
    EXPECT_EQ(both.value().signing->certificate, "c.pem");
    EXPECT_EQ(both.value().signing->key, "k.pem");
    EXPECT_EQ(both.value().signing->timestampUrl, "");

    const auto stamped = parseToolCommand(
        {"--sign-timestamp", "http://ts.example/", "--sign-key", "k.pem", "--sign-cert", "c.pem", "p.toml", "o.exe"});
    ASSERT_TRUE(stamped) << stamped.error();
    ASSERT_TRUE(stamped.value().signing);
    EXPECT_EQ(stamped.value().signing->timestampUrl, "http://ts.example/");
}

// Each of these flags given alone, with no files, yields its own action instead of a pack; -h is
// the short form of --help.
TEST(ToolCommandLine, HelpAndVersionStandAlone) {
    struct Case {
        Arguments arguments;
        ToolAction action;
    };
    const Case cases[] = {{{"--help"}, ToolAction::Help}, {{"-h"}, ToolAction::Help}, {{"--version"}, ToolAction::Version}};
    for (const Case& c : cases) {
        // Every case has exactly one argument, so that argument names the case.
        SCOPED_TRACE(c.arguments.front());
        const auto parsed = parseToolCommand(c.arguments);
        ASSERT_TRUE(parsed) << parsed.error();
        EXPECT_EQ(parsed.value().action, c.action);
    }
}

// Each refusal comes back as one line of text that is compared in full. Zero, one or four
// positionals all give the same file-count message, and so do options placed after the files.
// --version among files is an unknown option, and --arch accepts only x64 or x86 and needs a
// value. Any signing option without both certificate and key gives one shared message.
TEST(ToolCommandLine, RefusesWhatItCannotUse) {
    struct Case {
        Arguments arguments;
        std::string error;
    };
    const std::string files = "expected [<template.exe>] <project.toml> <output.exe>";
    const Case cases[] = {
        {{}, files},
        {{"only-one"}, files},
        {{"a", "b", "c", "d"}, files},
        {{"--version", "p.toml", "o.exe"}, "unknown option --version"},
        {{"--arch", "arm64", "p.toml", "o.exe"}, "--arch takes x64 or x86, not \"arm64\""},
        {{"--arch"}, "option --arch needs a value"},
        {{"p.toml", "o.exe", "--arch", "x86"}, files},
        {{"--runtime", "r.jar", "p.toml", "o.exe"}, "unknown option --runtime"},
        {{"--sign-cert", "c.pem", "p.toml", "o.exe"}, "signing needs both --sign-cert and --sign-key"},
        {{"--sign-key", "k.pem", "p.toml", "o.exe"}, "signing needs both --sign-cert and --sign-key"},
        {{"--sign-timestamp", "http://ts.example/", "p.toml", "o.exe"}, "signing needs both --sign-cert and --sign-key"},
    };
    for (const Case& c : cases) {
        // The cases carry no name, so the printed argument list identifies the failing one.
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const auto parsed = parseToolCommand(c.arguments);
        // error() may only be read once the parse is known to have failed.
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error(), c.error);
    }
}

// signingCommand builds the osslsigncode arguments from certificate, key and time-stamp URL, in
// that order in the braces; the -ts pair appears between the key and -in only when the URL is not
// empty.
TEST(SigningCommand, NamesInputOutputAndTheTimeStampOnlyWhenGiven) {
    // The paths are only copied into the argument list, so nothing has to exist on disk.
    const fs::path in = "/d/app.exe.tmp1", out = "/d/app.exe.tmp2";
    EXPECT_EQ(signingCommand({"c.pem", "k.pem", ""}, in, out),
              (std::vector<std::string>{"osslsigncode", "sign", "-certs", "c.pem", "-key", "k.pem", "-in",
                                        "/d/app.exe.tmp1", "-out", "/d/app.exe.tmp2"}));
    EXPECT_EQ(signingCommand({"c.pem", "k.pem", "http://ts.example/"}, in, out),
              (std::vector<std::string>{"osslsigncode", "sign", "-certs", "c.pem", "-key", "k.pem", "-ts",
                                        "http://ts.example/", "-in", "/d/app.exe.tmp1", "-out", "/d/app.exe.tmp2"}));
}

// runProgram returns nothing when the program exits with 0, even if it printed something.
// Otherwise it returns a report that starts with the program name and gives the exit code or
// ending signal, followed by a colon and the stdout and stderr output, final newline dropped, when
// there was any. A program that cannot start gives the system's error text.
TEST(ExternalProgram, ReportsHowItEndedAndWhatItPrinted) {
    struct Case {
        std::vector<std::string> command;
        std::optional<std::string> report;
    };
    // kill -TERM $$ makes the shell signal itself, so it ends by signal 15 (SIGTERM) rather than
    // with an exit code.
    const Case cases[] = {
        {{"sh", "-c", "echo fine"}, std::nullopt},
        {{"sh", "-c", "echo first; echo 'Failed to read key' >&2; exit 3"},
         "sh ended with exit code 3: first\nFailed to read key"},
        {{"sh", "-c", "exit 1"}, "sh ended with exit code 1"},
        {{"sh", "-c", "kill -TERM $$"}, "sh was ended by signal 15"},
        {{"tavik-no-such-program"}, "cannot run tavik-no-such-program: No such file or directory"},
    };
    for (const Case& c : cases) {
        // The last word of each command differs between cases, so it names the case.
        SCOPED_TRACE(c.command.back());
        EXPECT_EQ(runProgram(c.command), c.report);
    }
}

}  // namespace
}  // namespace tavik::pack
