// Packed executables signed with Authenticode: osslsigncode verifies them,
// and under Wine the launcher still finds its block and archive, so the VM
// is started exactly as for the unsigned file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>

#include "tests/scenario/Scenario.h"
#include "tests/scenario/TestRuntime.h"

namespace tavik::scenario {
namespace {

using ::testing::HasSubstr;

const char* const kProject = R"(
[application]
main_class = "com.example.Main"
executable_kind = "console"
arguments = "fixed"
[java]
search_sequence = [ { kind = "A", value = "jre" } ]
[files]
embed = [ "payload/data.txt" ]
)";

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// A host command's exit code, its output kept in `output`.
int runHost(const Scenario& s, const std::string& command, std::string& output) {
    const fs::path out = s.dir() / "host-command.out";
    const int status = std::system((command + " >" + quoted(out) + " 2>&1").c_str());
    output = readFile(out);
    fs::remove(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct TestCertificate {
    fs::path certificate;
    fs::path key;
};

// A self-signed code-signing certificate made for this test alone.
TestCertificate makeCertificate(const Scenario& s) {
    const TestCertificate made{s.dir() / "cert.pem", s.dir() / "key.pem"};
    std::string output;
    const int code = runHost(s,
                             "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=Tavik Test Signer'"
                             " -addext extendedKeyUsage=codeSigning -keyout " +
                                 quoted(made.key) + " -out " + quoted(made.certificate),
                             output);
    EXPECT_EQ(code, 0) << output;
    return made;
}

int verify(const Scenario& s, const fs::path& exe, const TestCertificate& trusted, std::string& output) {
    return runHost(s, "osslsigncode verify -CAfile " + quoted(trusted.certificate) + " -in " + quoted(exe), output);
}

struct VmStart {
    std::vector<std::string> options;  // the run's temporary directory written as <tmp>
    std::optional<std::vector<std::string>> mainArguments;
    int exitCode;
};

// Runs the program once with the recording VM's log emptied first.
VmStart startOnce(Scenario& s, const TestRuntime& jre, const fs::path& exe) {
    fs::remove(jre.jvmDll().parent_path() / "jvm-calls.log");
    const RunResult r = s.run(exe, directRun());
    VmStart start{jre.vmOptions(), jre.mainArguments(), r.exitCode};
    std::string tempDir;
    for (const std::string& option : start.options)
        if (option.rfind("-Dtavik.tempDir=", 0) == 0) tempDir = option.substr(16);
    for (std::string& option : start.options)
        if (!tempDir.empty())
            for (std::size_t at; (at = option.find(tempDir)) != std::string::npos;) option.replace(at, tempDir.size(), "<tmp>");
    return start;
}

std::string propertyOf(const std::vector<std::string>& options, const std::string& name) {
    for (const std::string& option : options)
        if (option.rfind("-D" + name + "=", 0) == 0) return option.substr(name.size() + 3);
    return {};
}

TEST(Signing, SignedExecutableVerifiesAndStartsAsTheUnsignedOne) {
    Scenario s;
    TestRuntime jre(s.dir() / "jre");
    jre.create();
    s.writeFile("payload/data.txt", "data");
    const TestCertificate certificate = makeCertificate(s);
    const fs::path exe = s.pack(kProject);
    const fs::path unsignedCopy = s.dir() / "unsigned.exe";
    fs::copy_file(exe, unsignedCopy);
    std::string output;
    EXPECT_NE(verify(s, unsignedCopy, certificate, output), 0) << "an unsigned file must not verify";

    const VmStart unsignedStart = startOnce(s, jre, exe);
    ASSERT_EQ(unsignedStart.exitCode, 0);
    ASSERT_TRUE(unsignedStart.mainArguments);
    ASSERT_EQ(unsignedStart.mainArguments->back(), "fixed");

    const fs::path signedFile = s.dir() / "signed.exe";
    ASSERT_EQ(runHost(s,
                      "osslsigncode sign -certs " + quoted(certificate.certificate) + " -key " + quoted(certificate.key) +
                          " -in " + quoted(exe) + " -out " + quoted(signedFile),
                      output),
              0)
        << output;
    EXPECT_EQ(verify(s, signedFile, certificate, output), 0) << output;
    EXPECT_GT(fs::file_size(signedFile), fs::file_size(unsignedCopy));
    fs::copy_file(signedFile, exe, fs::copy_options::overwrite_existing);

    const VmStart signedStart = startOnce(s, jre, exe);
    EXPECT_EQ(signedStart.exitCode, 0);
    EXPECT_EQ(signedStart.options, unsignedStart.options);
    EXPECT_EQ(signedStart.mainArguments, unsignedStart.mainArguments);
    // The archive ends where the unsigned file did; the signature lies beyond it.
    EXPECT_EQ(propertyOf(signedStart.options, "tavik.unextractedPosition"), std::to_string(fs::file_size(unsignedCopy)));
}

TEST(Signing, PackerSignsInOneStep) {
    Scenario s;
    TestRuntime jre(s.dir() / "jre");
    jre.create();
    s.writeFile("payload/data.txt", "data");
    const TestCertificate certificate = makeCertificate(s);
    const fs::path unsignedExe = s.pack(kProject, "unsigned.exe");
    const fs::path exe = s.pack(kProject, "app.exe",
                                {{}, {"--sign-cert", certificate.certificate.string(), "--sign-key", certificate.key.string()}});

    std::string output;
    EXPECT_EQ(verify(s, exe, certificate, output), 0) << output;
    const VmStart start = startOnce(s, jre, exe);
    EXPECT_EQ(start.exitCode, 0);
    ASSERT_TRUE(start.mainArguments);
    EXPECT_EQ(start.mainArguments->back(), "fixed");
    EXPECT_EQ(propertyOf(start.options, "tavik.unextractedPosition"), std::to_string(fs::file_size(unsignedExe)));
}

TEST(Signing, FailedSigningLeavesNoOutput) {
    Scenario s;
    s.writeFile("payload/data.txt", "data");
    const TestCertificate certificate = makeCertificate(s);
    const fs::path badKey = s.writeFile("bad-key.pem", "-----BEGIN PRIVATE KEY-----\nnot a key\n-----END PRIVATE KEY-----\n");
    const auto before = entriesOf(s.dir());

    std::string diagnostics;
    const fs::path exe = s.dir() / "app.exe";
    const int code = s.packRaw(kProject, exe, diagnostics,
                               {{}, {"--sign-cert", certificate.certificate.string(), "--sign-key", badKey.string()}});

    EXPECT_EQ(code, 1);
    EXPECT_THAT(diagnostics, HasSubstr("tavik-pack: " + exe.string() + ": signing failed: osslsigncode ended with exit code"));
    std::vector<std::string> after = entriesOf(s.dir());
    after.erase(std::remove_if(after.begin(), after.end(),
                               [](const std::string& name) { return name.rfind("pack.", 0) == 0 || name == "project.toml"; }),
                after.end());
    EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace tavik::scenario
