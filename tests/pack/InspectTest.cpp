// tavik-pack inspect: what it shows of a packed executable, what it refuses,
// and --extract, whose project must pack the very same bytes again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/pack/FakePe.h"
#include "tests/pack/ScratchDir.h"
#include "tests/pack/ToolRun.h"
#include "tools/pack/BlockWriter.h"
#include "tools/pack/DefaultMessages.h"

namespace tavik::pack {
namespace {

namespace fs = std::filesystem;
using test::FakePe;
using test::readBytes;
using test::runTool;
using test::ScratchDir;
using test::ToolRun;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Header values for templateImage: 0x014C is the x86 machine, 2 the GUI subsystem and 3 the
// console subsystem.
constexpr std::uint16_t kX86 = 0x014C;
constexpr std::uint16_t kGui = 2;
constexpr std::uint16_t kConsole = 3;

// A default FakePe with the given machine and subsystem; its optional header stays zero apart from
// the subsystem.
FakePe templateImage(std::uint16_t machine, std::uint16_t subsystem) {
    FakePe image;
    image.machine = machine;
    image.subsystem = subsystem;
    return image;
}

// Each test gets a fresh scratch directory holding a 7-byte runtime jar, whose size is why
// listings show "  7  tavik-runtime.jar", and an x64 console template. Members are initialised in
// declaration order, so dir must stay above the two members that write into it.
class Inspecting : public ::testing::Test {
protected:
    // Packs `toml` with the runtime jar into `output`; the test stops on failure.
    fs::path pack(const std::string& toml, const fs::path& launcherTemplate, const std::string& output = "app.exe") {
        // The project file sits in project/, and the embed sources the tests name, such as
        // 'app.jar' or 'data/app.jar', are written under that same directory.
        const fs::path project = dir.write("project/project.toml", toml);
        // The options come before the template and files, as the command line requires.
        const ToolRun packed = runTool(dir, {"--runtime-jar", runtimeJar, launcherTemplate, project, dir / output});
        EXPECT_EQ(packed.exitCode, 0) << packed.err;
        return dir / output;
    }

    ScratchDir dir;
    fs::path runtimeJar = dir.write("lib/tavik-runtime.jar", "runtime");
    fs::path x64Console = dir.write("x64-console.exe", templateImage(0x8664, kConsole).bytes());
};

// There is one pack and one inspect per case, covering both machines, both subsystems, launcher,
// installer and service, messages, locales and raw records. The output shows the project with
// strings re-quoted in double quotes and a locale's inline messages as a [locale.messages] table.
// Each archive entry is listed with its size: 7 for the runtime jar and 9 for "app bytes".
TEST_F(Inspecting, ShowsTheTemplateAndTheConfigurationOfEachFlavourAndKind) {
    dir.write("project/app.jar", "app bytes");
    const struct {
        std::uint16_t machine;
        std::uint16_t subsystem;
        const char* toml;
        std::vector<std::string> want;
    } cases[] = {
        {0x8664, kConsole,
         "[application]\nmain_class = 'a.Main'\nexecutable_kind = 'console'\nflavour = 'launcher'\n",
         {"architecture: x64\n", "subsystem: console\n", "[application]\n", "main_class = \"a.Main\"\n",
          "executable_kind = \"console\"\n", "flavour = \"launcher\"\n", "archive: 1 entries",
          "  7  tavik-runtime.jar\n"}},
        {kX86, kGui,
         "[application]\nmain_class = 'b.Setup'\nexecutable_kind = 'gui'\nflavour = 'installer'\n"
         "[files]\nembed = [ { source = 'app.jar', name = 'lib\\app.jar' } ]\n"
         "[messages]\n1005 = 'Java fehlt'\n[[locale]]\nkey = 'fr'\nmessages = { 1005 = 'Pas de Java' }\n",
         {"architecture: x86\n", "subsystem: gui\n", "executable_kind = \"gui\"\n", "flavour = \"installer\"\n",
          "[messages]\n1005 = \"Java fehlt\"\n", "[[locale]]\nkey = \"fr\"\n",
          "[locale.messages]\n1005 = \"Pas de Java\"\n", "archive: 2 entries", "  7  tavik-runtime.jar\n",
          "  9  lib\\app.jar\n"}},
        {0x8664, kGui,
         "[application]\nexecutable_kind = 'service'\n[service]\nname = 'Svc'\ndescription = 'Runs'\n"
         "[narrow]\n4711 = 'raw'\n[wide]\n31000 = 'wide raw'\n",
         {"subsystem: gui\n", "executable_kind = \"service\"\n", "[service]\nname = \"Svc\"\ndescription = \"Runs\"\n",
          "[narrow]\n4711 = \"raw\"\n", "[wide]\n31000 = \"wide raw\"\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.toml);
        // The template is rewritten for each case, so the architecture and subsystem in the output
        // come from this case's machine and subsystem.
        const fs::path launcherTemplate = dir.write("template.exe", templateImage(c.machine, c.subsystem).bytes());
        const fs::path packed = pack(c.toml, launcherTemplate);
        const ToolRun shown = runTool(dir, {"inspect", packed});
        EXPECT_EQ(shown.exitCode, 0);
        EXPECT_EQ(shown.err, "");
        for (const std::string& want : c.want) EXPECT_THAT(shown.out, HasSubstr(want));
        // Every case here can be rebuilt from a project file, so no reason for refusing --extract
        // appears.
        EXPECT_THAT(shown.out, Not(HasSubstr("not reproducible")));
    }
}

// A file that is not a packed executable fails with exit 1, nothing on stdout and an error naming
// the file. --extract fails with the very same error and creates no output directory.
TEST_F(Inspecting, RefusesWhatIsNoPackedExecutableAndWritesNothing) {
    const fs::path packed = pack("[application]\nmain_class = 'a.Main'\n[messages]\n1005 = 'x'\n", x64Console);
    const auto bytes = readBytes(packed);
    // The configuration block starts right after the template's last section, at 0x500 for the
    // default FakePe.
    const auto blockStart = static_cast<std::ptrdiff_t>(FakePe::kDefaultPayloadOffset);
    // Keeps the first size bytes of the packed file. bytes.size() - 7 - 3 drops the 7 runtime-jar
    // bytes at the end and 3 more, so the file ends inside the size field before them; dropping
    // only 1 byte leaves the entry's data short.
    const auto cut = [&](std::ptrdiff_t size) { return std::vector<unsigned char>(bytes.begin(), bytes.begin() + size); };
    FakePe otherPayload;
    // Forty 'x' bytes sit where a block would start; 'x' is 0x78, so they are read as the magic
    // 0x78787878.
    otherPayload.trailing = std::string(40, 'x');
    const struct {
        const char* name;
        std::vector<unsigned char> content;
        std::string reason;
    } cases[] = {
        {"plain template", readBytes(x64Console), "a launcher template, not a packed executable"},
        {"text file", {'h', 'e', 'l', 'l', 'o', '\n'}, "not a Windows executable"},
        {"empty file", {}, "not a Windows executable"},
        {"foreign payload", otherPayload.bytes(), "no configuration block after the last PE section (magic 0x78787878"},
        {"cut in the magic", cut(blockStart + 2), "configuration block: block magic"},
        {"cut in the header", cut(blockStart + 10), "configuration block: block header"},
        {"cut in a narrow text", cut(blockStart + 20 + 4 + 4 + 4 + 3), "configuration block: narrow text"},
        {"cut in the wide records", cut(blockStart + 200), "configuration block: wide text"},
        {"cut in the archive entry's size", cut(static_cast<std::ptrdiff_t>(bytes.size()) - 7 - 3),
         "archive: archive entry size"},
        {"cut in the archive entry's data", cut(static_cast<std::ptrdiff_t>(bytes.size()) - 1),
         "archive: archive entry at offset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same file, so every error names the same path.
        const fs::path file = dir.write("suspect.exe", c.content);
        const ToolRun shown = runTool(dir, {"inspect", file});
        EXPECT_EQ(shown.exitCode, 1);
        EXPECT_EQ(shown.out, "");
        EXPECT_THAT(shown.err, AllOf(HasSubstr("tavik-pack: " + file.string() + ": "), HasSubstr(c.reason)));

        // The output directory must not exist afterwards, which shows that the refusal happens
        // before anything is written.
        const ToolRun extracted = runTool(dir, {"inspect", "--extract", dir / "out", file});
        EXPECT_EQ(extracted.exitCode, 1);
        EXPECT_EQ(extracted.err, shown.err);
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
    // A missing input gets its own error, and --extract with a directory but no input file gets
    // the usage line.
    const ToolRun missing = runTool(dir, {"inspect", dir / "absent.exe"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_THAT(missing.err, HasSubstr("absent.exe: file not found"));
    const ToolRun usage = runTool(dir, {"inspect", "--extract", dir / "out"});
    EXPECT_EQ(usage.exitCode, 1);
    EXPECT_THAT(usage.err, HasSubstr("usage: tavik-pack inspect [--extract <dir>] <packed.exe>"));
}

// Every form a project key can take, spread over a few projects; texts hold
// Windows-1252 characters and what TOML must escape.
struct RoundTripCase {
    const char* name;
    // Written under project/ and packed with the x64 console template.
    std::string toml;
    std::vector<std::string> wantInProject;  // how the extracted project says it
};

const RoundTripCase kRoundTrips[] = {
    {"texts, flags, integers, kind by name",
     "[application]\n"
     "main_class = 'com.example.M\u00e4in'\n"
     "module = false\n"
     "arguments = 'say \"hi\" C:\\dir\\ \u20ac\u0160\u017d\u2122'\n"
     "java_options_from_command_line = true\n"
     "working_directory = '..\\w\u00f6rk'\n"
     "installation_root = '..'\n"
     "executable_kind = 'gui'\n"
     "flavour = 'launcher'\n"
     "read_default_vmoptions = true\n"
     "add_dll_directories = false\n"
     "splash = true\n"
     "[single_instance]\nmode = 1\nactivate_windows = true\nglobal = false\n",
     {"arguments = \"say \\\"hi\\\" C:\\\\dir\\\\ \u20ac\u0160\u017d\u2122\"\n", "mode = 1\n",
      "executable_kind = \"gui\"\n"}},
    {"kind by number, installer, paths, lists, option array",
     "[application]\n"
     "main_class = 'app.module/com.example.Main'\n"
     "module = true\n"
     "executable_kind = 5\n"
     "flavour = 'installer'\n"
     "vm_options = ['-Xmx64m', '-Dname=a b', '-Dq=say \"hi\"', \"-Dit's\", '', 'C:\\Program Files\\x']\n"
     "class_path = [ { kind = 'archive', path = 'app.jar', required = true }, { kind = 'directory', path = 'cl\u00e4sses' },\n"
     "  { kind = 'env', path = 'EXTRA_CP', required = false }, { kind = 'scan', path = 'lib\\plugins' } ]\n"
     "module_path = [ { kind = 'directory', path = 'mods', required = true } ]\n"
     "native_library_directories = ['a', 'b\\c']\n",
     {"executable_kind = 5\n", "flavour = \"installer\"\n",
      "{ kind = \"scan\", path = \"lib\\\\plugins\", required = false }"}},
    {"java search and version options",
     "[java]\n"
     "min_version = '1.8'\nmax_version = '21'\n"
     "search_sequence = [ { kind = 'A', value = 'jre' }, { kind = 'Y' }, { kind = 'E', value = 'JAVA_HOME' },\n"
     "  { kind = 'S' }, { kind = 'S', value = 'label' }, { kind = 'B', value = 'C:\\jdk' }, { kind = 'R', value = 'rt' } ]\n"
     "allow_prerelease = true\nrequire_jdk = false\nvm_subdirectory = 'server'\napplication_id = '1234-5678'\n"
     "restrict_registry_search = true\n"
     "version_options = [ { condition = '9-11', option = '--add-opens=a/b=ALL-UNNAMED' },\n"
     "  { condition = '*1.8*', option = ['-Xss2m', '-Dx=a b'] } ]\n",
     {"version_options = [ { condition = \"9-11\", option = \"--add-opens=a/b=ALL-UNNAMED\" }, "
      "{ condition = \"*1.8*\", option = \"-Xss2m \\\"-Dx=a b\\\"\" } ]\n",
      "{ kind = \"Y\" }"}},
    {"service, messages, locales, raw wide",
     "[application]\nexecutable_kind = 'service'\n"
     "[service]\nname = 'My Svc'\ndescription = 'Dienst f\u00fcr \u4e2d, \"quoted\" \\\\ back'\n"
     "dependencies = ['Tcpip', 'Dhcp']\n"
     "[messages]\n1005 = \"Kein Java.\\n\\tBitte installieren.\"\n1000 = 'Fehler \U0001F600'\n"
     "[[locale]]\nkey = 'de'\nmessages = { 1005 = 'Kein Java.', 1000 = 'Fehler' }\n"
     "[[locale]]\nkey = 'de_CH'\n"
     "[[locale]]\nkey = 'fr'\nmessages = { 1010 = 'Classe \u00ab principale \u00bb absente' }\n"
     "[wide]\n30001 = 'raw wide'\n20017 = 'overrides the description'\n",
     {"executable_kind = \"service\"\n", "[[locale]]\nkey = \"de_CH\"\n\n[[locale]]",
      "1005 = \"Kein Java.\\u000A\\u0009Bitte installieren.\"\n"}},
    {"raw narrow ids, a 2002 override, files in a subdirectory",
     "[application]\nmain_class = 'M'\n"
     "[files]\nembed = [ 'data/app.jar', { source = 'data/native.dll', name = 'bin\\native.dll' },\n"
     "  { source = 'data/empty.txt', name = 'caf\u00e9.txt' } ]\n"
     "[narrow]\n2002 = 2\n10109 = 5\n103 = 'C:\\x \u00e9'\n-7 = true\n122 = 'N'\n",
     {"[narrow]\n2002 = \"2\"\n10109 = \"5\"\n103 = \"C:\\\\x \u00e9\"\n-7 = \"1\"\n122 = \"N\"\n",
      "{ source = \"files/bin/native.dll\", name = \"bin\\\\native.dll\" }"}},
    {"own runtime jar, not first",
     "[application]\nmain_class = 'M'\n"
     "[files]\nembed = [ 'data/app.jar', { source = 'data/own-runtime.jar', name = 'tavik-runtime.jar' } ]\n",
     {"{ source = \"files/app.jar\", name = \"app.jar\" },\n"
      "  { source = \"files/tavik-runtime.jar\", name = \"tavik-runtime.jar\" },\n"}},
    {"empty embed list and empty lists",
     "[application]\nclass_path = []\nnative_library_directories = []\n[java]\nsearch_sequence = []\n"
     "version_options = []\n[service]\ndependencies = []\n[files]\nembed = []\n",
     {"class_path = []\n", "search_sequence = []\n", "version_options = []\n", "dependencies = []\n"}},
    {"nothing but the runtime jar", "", {"{ source = \"files/tavik-runtime.jar\", name = \"tavik-runtime.jar\" }"}},
};

// Every case is packed, extracted into a fresh directory, packed again from the extracted project
// and compared byte for byte with the first pack. The data files are shared by all cases; the jar
// text is built with an explicit length so its embedded NUL is kept.
TEST_F(Inspecting, ExtractedProjectPacksTheSameBytesAgain) {
    dir.write("project/data/app.jar", std::string("PK\x03\x04\x00\xD6\xFF jar", 12));
    dir.write("project/data/native.dll", std::string(70000, 'n'));
    dir.write("project/data/empty.txt", "");
    dir.write("project/data/own-runtime.jar", "own runtime");
    // The extracted project embeds the jar it found: another one must not get in.
    const fs::path otherRuntime = dir.write("other/tavik-runtime.jar", "another runtime");
    for (const RoundTripCase& c : kRoundTrips) {
        SCOPED_TRACE(c.name);
        const fs::path first = pack(c.toml, x64Console, "first.exe");
        const fs::path extractDir = dir / "extracted";
        // Cleared before each case because --extract writes only into an absent or empty
        // directory.
        fs::remove_all(extractDir);
        const ToolRun extracted = runTool(dir, {"inspect", "--extract", extractDir, first});
        ASSERT_EQ(extracted.exitCode, 0) << extracted.err;
        const auto projectBytes = readBytes(extractDir / "project.toml");
        const std::string project(projectBytes.begin(), projectBytes.end());
        // --extract also prints the project it writes.
        EXPECT_THAT(extracted.out, HasSubstr(project));
        for (const std::string& want : c.wantInProject) EXPECT_THAT(project, HasSubstr(want));

        const fs::path second = dir / "second.exe";
        // The second pack uses another runtime jar and the extracted project.toml, so only what
        // the extract wrote can make the bytes match.
        const ToolRun repacked =
            runTool(dir, {"--runtime-jar", otherRuntime, x64Console, extractDir / "project.toml", second});
        ASSERT_EQ(repacked.exitCode, 0) << repacked.err << project;
        // Compared through EXPECT_TRUE so a mismatch prints the project text rather than two whole
        // files of bytes.
        EXPECT_TRUE(readBytes(first) == readBytes(second)) << project;
    }
}

// A block the packer never writes, put behind the template as it is.
fs::path writePacked(const ScratchDir& dir, std::vector<unsigned char> block, const std::string& archive = "") {
    // The default FakePe ends its sections at 0x500, where the block is put unchanged, followed by
    // the raw archive bytes; every call overwrites odd.exe.
    std::vector<unsigned char> file = FakePe{}.bytes();
    file.insert(file.end(), block.begin(), block.end());
    file.insert(file.end(), archive.begin(), archive.end());
    return dir.write("odd.exe", file);
}

// The wide records start with the packer's default messages, which --extract demands at the start;
// the case that drops the first one shows the refusal.
PackInput withDefaults(std::vector<NarrowRecord> narrow) {
    PackInput input;
    input.narrow = std::move(narrow);
    input.wide = defaultMessages();
    return input;
}

// Each block here is read and shown with exit 0, a "not reproducible" line and the reason.
// --extract refuses it with exit 1, writes nothing to stdout and creates no directory.
TEST(InspectExtract, RefusesBlocksNoProjectFileReproduces) {
    ScratchDir dir;
    // Id 9000 appears twice among the raw narrow records.
    PackInput repeatedRaw = withDefaults({{122, "M", {}}, {9000, "a", {}}, {9000, "b", {}}});
    PackInput unassignedByte = withDefaults({{9000, std::string("a\x81z"), {}}});
    // The length 3 keeps the NUL between a and b in the text.
    PackInput nulInText = withDefaults({{122, std::string("a\0b", 3), {}}});
    PackInput noDefaults = withDefaults({});
    // Drops the first default message, so the wide records no longer begin with the defaults.
    noDefaults.wide.erase(noDefaults.wide.begin());
    PackInput unpairedSurrogate = withDefaults({});
    // 0xD800 is a high surrogate with no low surrogate after it.
    unpairedSurrogate.wide.push_back({1005, u"x\xD800y", {}});
    PackInput repeatedLocaleId = withDefaults({});
    // One locale set gives id 1005 two texts.
    repeatedLocaleId.sets.push_back({"de", {{1005, u"a", {}}, {1005, u"b", {}}}, {}});
    // A valid block, paired below with a raw archive that has an entry but no name list.
    PackInput unnamedEntries = withDefaults({{122, "M", {}}});
    std::vector<unsigned char> otherHeader = writeConfigBlock(withDefaults({}));
    otherHeader[4] = 7;  // the first field after the magic

    // Nine bytes set with an explicit length, since NUL bytes lie inside; after the unnamedEntries
    // block they form a one-entry archive.
    const std::string oneEntry("\x01\0\0\0\0\0\0\0\xB7", 9);
    const struct {
        const char* name;
        std::vector<unsigned char> block;
        std::string archive;
        std::string reason;
    } cases[] = {
        {"raw records repeat an id", writeConfigBlock(repeatedRaw), "", "repeat an id"},
        {"a byte Windows-1252 lacks", writeConfigBlock(unassignedByte), "", "narrow record 9000 has a byte"},
        {"a NUL in a readable text", writeConfigBlock(nulInText), "", "narrow record 122 has a byte"},
        {"defaults missing", writeConfigBlock(noDefaults), "", "do not start with the packer's default messages"},
        {"unpaired surrogate", writeConfigBlock(unpairedSurrogate), "", "unpaired surrogate"},
        {"locale repeats an id", writeConfigBlock(repeatedLocaleId), "", "locale set 1 repeats a message id"},
        {"archive without names", writeConfigBlock(unnamedEntries), oneEntry, "no name list"},
        {"other header fields", otherHeader, "", "unused header fields are 7, 0, 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case rewrites odd.exe in the same scratch directory.
        const fs::path file = writePacked(dir, c.block, c.archive);
        const ToolRun extracted = runTool(dir, {"inspect", "--extract", dir / "out", file});
        EXPECT_EQ(extracted.exitCode, 1);
        EXPECT_THAT(extracted.err, AllOf(HasSubstr("no project file packs these bytes again"), HasSubstr(c.reason)));
        EXPECT_THAT(extracted.out, IsEmpty());
        EXPECT_FALSE(fs::exists(dir / "out"));
        // Shown all the same, with the reason.
        const ToolRun shown = runTool(dir, {"inspect", file});
        EXPECT_EQ(shown.exitCode, 0) << shown.err;
        EXPECT_THAT(shown.out, AllOf(HasSubstr("not reproducible by a project file:"), HasSubstr(c.reason)));
    }
}

// A non-empty target is refused and left as it was. An existing empty one is filled with
// project.toml and a files directory that holds a byte-for-byte copy of the runtime jar.
TEST_F(Inspecting, ExtractWritesOnlyIntoAnEmptyDirectory) {
    const fs::path packed = pack("[application]\nmain_class = 'M'\n", x64Console);
    dir.write("busy/keep.txt", "mine");
    const ToolRun busy = runTool(dir, {"inspect", "--extract", dir / "busy", packed});
    EXPECT_EQ(busy.exitCode, 1);
    EXPECT_THAT(busy.err, HasSubstr("is not an empty directory"));
    EXPECT_EQ(ScratchDir::entriesOf(dir / "busy"), std::vector<std::string>{"keep.txt"});

    fs::create_directory(dir / "empty");
    const ToolRun into = runTool(dir, {"inspect", "--extract", dir / "empty", packed});
    EXPECT_EQ(into.exitCode, 0) << into.err;
    EXPECT_EQ(ScratchDir::entriesOf(dir / "empty"), (std::vector<std::string>{"files", "project.toml"}));
    EXPECT_EQ(readBytes(dir / "empty/files/tavik-runtime.jar"), readBytes(runtimeJar));
}

// Neither resources nor a signature live in the project --extract writes: it
// must not claim the same bytes for a program that has them.
TEST_F(Inspecting, ResourcesAndASignatureAreShownAndStopExtract) {
    FakePe withDirectories;
    // 0x20B fills in a PE32+ optional header with 16 data directories, which lets the packer add
    // resources to this template.
    withDirectories.magic = 0x20B;
    const fs::path launcherTemplate = dir.write("pe32plus.exe", withDirectories.bytes());
    const fs::path plain = pack("[application]\nmain_class = 'M'\n", launcherTemplate, "plain.exe");
    // With neither resources nor a signature, --extract succeeds, and the output still reports
    // that there are no resources.
    const ToolRun plainShown = runTool(dir, {"inspect", "--extract", dir / "plain", plain});
    EXPECT_EQ(plainShown.exitCode, 0) << plainShown.err;
    EXPECT_THAT(plainShown.out, HasSubstr("resources: none\n"));

    // [version] and [manifest] make the packer write version and manifest resources; inspect lists
    // them and --extract refuses them.
    const fs::path withResources = pack("[application]\nmain_class = 'M'\n[version]\nfile_version = '1.2.3.4'\n"
                                        "[manifest]\nexecution_level = 'as_invoker'\n",
                                        launcherTemplate, "resources.exe");
    const ToolRun shown = runTool(dir, {"inspect", withResources});
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_THAT(shown.out, HasSubstr("resources: version, manifest\n"));
    EXPECT_THAT(shown.out, HasSubstr("carries a version resource"));
    const ToolRun refused = runTool(dir, {"inspect", "--extract", dir / "out", withResources});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_THAT(refused.err, HasSubstr("carries a version resource, which --extract does not recover"));
    EXPECT_FALSE(fs::exists(dir / "out"));

    // The certificate table entry of a PE32+ header: optional header at 0x98, directories at 112, entry 4.
    auto signedBytes = readBytes(plain);
    // That is 0x98 + 112 + 32 = 296 (0x128); each directory entry holds a 4-byte offset followed
    // by a 4-byte size.
    const std::size_t entry = 0x98 + 112 + 4 * 8;
    // Writes the low four bytes of value, least significant first, into the copy of the packed
    // file.
    const auto put32 = [&](std::size_t at, std::size_t value) {
        for (int i = 0; i < 4; ++i) signedBytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
    };
    // The certificate table is pointed at the current end of the file, where the 16 signature
    // bytes are appended next.
    put32(entry, signedBytes.size());
    put32(entry + 4, 16);
    const std::string signature = "signature bytes!";
    signedBytes.insert(signedBytes.end(), signature.begin(), signature.end());
    const fs::path signedFile = dir.write("signed.exe", signedBytes);
    const ToolRun signedShown = runTool(dir, {"inspect", signedFile});
    EXPECT_EQ(signedShown.exitCode, 0) << signedShown.err;
    // The archive in front of the signature is still found and listed, and the signature offset is
    // the file size minus its 16 bytes.
    EXPECT_THAT(signedShown.out, AllOf(HasSubstr("signature: 16 bytes at offset " +
                                                 std::to_string(signedBytes.size() - 16) + "\n"),
                                       HasSubstr("archive: 1 entries"), HasSubstr("  7  tavik-runtime.jar\n")));
    const ToolRun signedRefused = runTool(dir, {"inspect", "--extract", dir / "out", signedFile});
    EXPECT_EQ(signedRefused.exitCode, 1);
    EXPECT_THAT(signedRefused.err, HasSubstr("the program is signed"));
    EXPECT_FALSE(fs::exists(dir / "out"));
}

}  // namespace
}  // namespace tavik::pack
