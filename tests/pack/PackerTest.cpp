/*
 * Drives packLauncher through the Packing fixture, which owns a scratch directory and a template
 * that carries bytes from an earlier packing after its last section. Outputs are inspected with
 * the tests' block decoder. The expected output is the template cut at its payload offset, then
 * the configuration block, then the archive of size-prefixed, 0xD6-masked files. Further tests
 * cover identical bytes for identical inputs, repacking, clearing of the signature pointer,
 * packing over the template itself, choosing a template from a distribution layout, and failures.
 * Each failure must leave the directory listing unchanged and produce one message built by
 * describe.
 */
#include "tools/pack/Packer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/pack/BlockDecoder.h"
#include "tests/pack/FakePe.h"
#include "tests/pack/PackRequests.h"
#include "tests/pack/ScratchDir.h"

namespace tavik::pack {
namespace {

namespace fs = std::filesystem;
using test::decodeBlock;
using test::FakePe;
using test::readBytes;
using test::ScratchDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::vector<unsigned char> templateWithTrailingBytes() {
    FakePe image;
    // These bytes sit after the last section, where a previous payload would be. The cut must drop
    // them.
    image.trailing = "payload of an earlier packing";
    return image.bytes();
}

// dir is declared before templatePath, so it is constructed first and templatePath's initializer
// can write into it. Reordering the two members would write into an unconstructed ScratchDir.
class Packing : public ::testing::Test {
protected:
    std::optional<PackError> pack(const std::string& projectToml, const fs::path& launcherTemplate,
                                  const std::string& output = "out.exe") {
        // Every call rewrites project.toml, so each test sees only the TOML it passes.
        return packLauncher(test::requestFor(launcherTemplate, dir.write("project.toml", projectToml), dir / output));
    }
    std::optional<PackError> pack(const std::string& projectToml) { return pack(projectToml, templatePath); }

    ScratchDir dir;
    fs::path templatePath = dir.write("launcher.exe", templateWithTrailingBytes());
};

// 64-bit little-endian size, then the bytes XORed with 0xD6.
std::vector<unsigned char> archiveEntry(const std::string& content) {
    std::vector<unsigned char> entry;
    for (int i = 0; i < 8; ++i) entry.push_back(static_cast<unsigned char>(content.size() >> (8 * i)));
    for (const char c : content) entry.push_back(static_cast<unsigned char>(c) ^ 0xD6);
    return entry;
}

TEST_F(Packing, OutputIsTemplateCutAtLastSectionThenBlockThenArchive) {
    // The explicit length keeps the bytes after the embedded NUL. The content also includes 0xD6,
    // which masks to zero.
    const std::string jar("PK\x03\x04\x00\xD6\xFF jar bytes", 15);
    dir.write("dist/app.jar", jar);
    dir.write("native/y.dll", "");
    dir.write("lib/z.txt", std::string(70000, 'z'));  // more than one copy chunk
    ASSERT_EQ(pack("[application]\n"
                   "main_class = 'com.example.Main'\n"
                   "[files]\n"
                   "embed = [ 'dist/app.jar', { source = 'native/y.dll', name = 'native\\y.dll' }, 'lib/z.txt' ]\n"),
              std::nullopt);

    const auto output = readBytes(dir / "out.exe");
    const auto image = readBytes(templatePath);
    const auto cut = static_cast<std::ptrdiff_t>(FakePe::kDefaultPayloadOffset);
    ASSERT_GT(output.size(), FakePe::kDefaultPayloadOffset);
    // Only the template's bytes up to the payload offset reach the output. Its trailing earlier
    // payload does not.
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + cut, output.begin()));

    const auto block = decodeBlock(output, FakePe::kDefaultPayloadOffset);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->magic, 0xE8E413D5u);
    EXPECT_EQ(block->narrowText(122), "com.example.Main");
    // 2002 holds the entry count as text ("3"). 2003 joins the names with ';'. A bare path keeps
    // only its file name (dist/app.jar becomes app.jar), while a table entry keeps its given name.
    EXPECT_EQ(block->narrowText(2002), "3");
    EXPECT_EQ(block->narrowText(2003), "app.jar;native\\y.dll;z.txt");

    std::vector<unsigned char> archive;
    // Archive order follows the embed list. The empty y.dll contributes just eight zero size
    // bytes.
    for (const std::string& content : {jar, std::string(), std::string(70000, 'z')}) {
        const auto entry = archiveEntry(content);
        archive.insert(archive.end(), entry.begin(), entry.end());
    }
    EXPECT_EQ(std::vector<unsigned char>(output.begin() + static_cast<std::ptrdiff_t>(block->end), output.end()),
              archive);
}

TEST_F(Packing, BlockHoldsRecordsAndSetsInOrder) {
    ASSERT_EQ(pack("[narrow]\n2001 = 'r'\n"
                   "[application]\nflavour = 'launcher'\nexecutable_kind = 'gui'\n"
                   "[messages]\n1005 = 'No Java here.'\n"
                   "[[locale]]\nkey = 'de'\nmessages = { 1005 = 'Kein Java.' }\n"
                   "[[locale]]\nkey = 'de_CH'\nmessages = { 1005 = 'Kei Java.' }\n"),
              std::nullopt);
    const auto block = decodeBlock(readBytes(dir / "out.exe"), FakePe::kDefaultPayloadOffset);
    ASSERT_TRUE(block);
    // The raw 2001 record comes after the 107 and 2001 records derived from [application], even
    // though it appears first in the TOML.
    EXPECT_THAT(block->narrow, ElementsAre(std::pair(107, std::string("1")), std::pair(2001, std::string("t")),
                                           std::pair(2001, std::string("r"))));
    EXPECT_EQ(block->wideText(1005), u"No Java here.");
    // 1000 is present although the project sets only 1005, so default messages fill in ids the
    // project leaves out.
    EXPECT_EQ(block->wideText(1000), u"Error");
    ASSERT_EQ(block->sets.size(), 2u);
    EXPECT_EQ(block->sets[0].key, "de");
    EXPECT_EQ(block->sets[1].key, "de_CH");
    EXPECT_THAT(block->sets[1].records, ElementsAre(std::pair(1005, std::u16string(u"Kei Java."))));
    EXPECT_EQ(block->end, readBytes(dir / "out.exe").size());  // nothing to embed: no archive bytes
}

TEST_F(Packing, SameInputsGiveTheSameBytes) {
    dir.write("app.jar", "jar");
    const std::string project =
        "[application]\nmain_class = 'M'\n[files]\nembed = ['app.jar']\n[messages]\n1005 = 'x'\n";
    ASSERT_EQ(pack(project, templatePath, "first.exe"), std::nullopt);
    ASSERT_EQ(pack(project, templatePath, "second.exe"), std::nullopt);
    EXPECT_EQ(readBytes(dir / "first.exe"), readBytes(dir / "second.exe"));
}

TEST_F(Packing, RepackingAPackedExecutableReplacesItsPayload) {
    dir.write("app.jar", "first jar");
    // old.exe is itself a packed output with a block and an archive after the last section.
    ASSERT_EQ(pack("[application]\nmain_class = 'Old'\n[files]\nembed = ['app.jar']\n", templatePath, "old.exe"),
              std::nullopt);
    dir.write("app.jar", "second jar");
    const std::string project = "[application]\nmain_class = 'New'\n[files]\nembed = ['app.jar']\n";
    ASSERT_EQ(pack(project, dir / "old.exe", "repacked.exe"), std::nullopt);
    ASSERT_EQ(pack(project, templatePath, "fresh.exe"), std::nullopt);
    // Repacking old.exe must equal packing the original template, so the cut removes all of the
    // earlier payload.
    EXPECT_EQ(readBytes(dir / "repacked.exe"), readBytes(dir / "fresh.exe"));
}

// A signed template (or a signed packed program packed again) loses its
// signature with the cut, and with it the header's pointer to it.
TEST_F(Packing, SignatureEntryOfATemplateIsCleared) {
    FakePe signedImage;
    signedImage.trailing = std::string(0x80, 's');
    auto bytes = signedImage.bytes();
    // Assuming the PE header at 0x80, the optional header starts 24 bytes later. The fields set
    // are magic 0x20B (PE32+) and 16 data directories at +108. Directory 4 sits at +144, since
    // directories start at +112 and each is 8 bytes; it gets offset 0x500 and size 0x80.
    constexpr std::size_t kOptionalHeader = 0x80 + 24, kEntry = kOptionalHeader + 144;
    const std::vector<std::pair<std::size_t, std::uint32_t>> fields = {
        {kOptionalHeader, 0x20B}, {kOptionalHeader + 108, 16}, {kEntry, 0x500}, {kEntry + 4, 0x80}};
    for (const auto& [at, value] : fields)
        for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
    const fs::path signedTemplate = dir.write("signed.exe", bytes);

    ASSERT_EQ(pack("[application]\nmain_class = 'M'\n", signedTemplate), std::nullopt);

    auto output = readBytes(dir / "out.exe");
    ASSERT_GT(output.size(), FakePe::kDefaultPayloadOffset);
    // The 8 bytes of that directory entry must be zero. Every other byte before the cut must be
    // unchanged.
    EXPECT_EQ(std::vector<unsigned char>(output.begin() + kEntry, output.begin() + kEntry + 8),
              std::vector<unsigned char>(8, 0));
    std::fill_n(bytes.begin() + kEntry, 8, 0);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(FakePe::kDefaultPayloadOffset),
                           output.begin()));
}

TEST_F(Packing, PackingOverTheTemplateItselfWorks) {
    const fs::path copy = dir.write("copy.exe", readBytes(templatePath));
    // Template and output are the same file. The result still carries the new block at the payload
    // offset.
    ASSERT_EQ(pack("[application]\nmain_class = 'M'\n", copy, "copy.exe"), std::nullopt);
    const auto block = decodeBlock(readBytes(copy), FakePe::kDefaultPayloadOffset);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->narrowText(122), "M");
}

TEST_F(Packing, FailuresLeaveNoOutputBehind) {
    const fs::path notPe = dir.write("notes.txt", "just text, no executable");
    FakePe overlapping;
    overlapping.sections = {{".text", 0x200, 0x400}, {".data", 0x400, 0x100}};
    const fs::path overlappingPath = dir.write("overlapping.exe", overlapping.bytes());
    dir.write("app.jar", "jar");
    fs::create_directory(dir / "folder");
    // The type field is 2 (cursor), not 1, so the header check fails.
    dir.write("cursor.ico", std::string("\0\0\2\0\1\0", 6));
    // Type 1 with 2 images needs 2 × 16 directory bytes after the 6-byte header, but only 16
    // follow.
    dir.write("short.ico", std::string("\0\0\1\0\2\0", 6) + std::string(16, '\0'));
    // One directory entry: 16×16, 1 plane, 32 bits, image size 0x1000 at offset 22. The file is
    // only 22+40 = 62 bytes, far short of 22+4096.
    std::string outside("\0\0\1\0\1\0\x10\x10\0\0\1\0\x20\0\x00\x10\0\0\x16\0\0\0", 22);
    dir.write("outside.ico", outside + std::string(40, '\0'));
    std::string neither = outside;
    // Setting the size to 40 makes the image fit. The 40 'x' bytes then match neither a bitmap
    // header nor a PNG signature.
    neither[14] = 40;
    neither[15] = 0;
    dir.write("neither.ico", neither + std::string(40, 'x'));
    struct Case {
        const char* name;
        std::string project;
        fs::path templatePath;
        std::string want;  // the whole message, with <dir> for the scratch directory
    };
    const Case cases[] = {
        {"missing template", "", dir / "absent.exe", "tavik-pack: <dir>/absent.exe: template not found"},
        {"template that is no PE image", "", notPe,
         "tavik-pack: <dir>/notes.txt: not a Windows executable (no MZ header)"},
        {"template whose last section is not last in the file", "", overlappingPath,
         "tavik-pack: <dir>/overlapping.exe: section '.text' ends after the last section '.data'; "
         "the payload would cut it off"},
        {"missing file to embed", "[files]\nembed = [ 'app.jar',\n  'dist/missing.jar' ]\n", templatePath,
         "tavik-pack: <dir>/project.toml:3: files.embed[1]: file to embed not found: <dir>/dist/missing.jar"},
        {"directory to embed", "[files]\nembed = [ { source = 'folder', name = 'f' } ]\n", templatePath,
         "tavik-pack: <dir>/project.toml:2: files.embed[0]: file to embed is not a regular file: <dir>/folder"},
        {"unknown key", "[application]\nmain_class = 'M'\nsplashscreen = true\n", templatePath,
         "tavik-pack: <dir>/project.toml:3: application.splashscreen: unknown key"},
        {"text outside the code page", "[service]\nname = '\u0421\u0435\u0440\u0432\u0438\u0441'\n", templatePath,
         "tavik-pack: <dir>/project.toml:2: service.name: character U+0421 (\u0421) cannot be written in the "
         "Windows-1252 code page used for narrow texts"},
    };
    const Case resourceCases[] = {
        {"missing icon", "[application]\n\nicon = 'art/app.ico'\n", templatePath,
         "tavik-pack: <dir>/project.toml:3: application.icon: icon file not found: <dir>/art/app.ico"},
        {"cursor as icon", "[application]\nicon = 'cursor.ico'\n", templatePath,
         "tavik-pack: <dir>/project.toml:2: application.icon: not an icon file (no icon header): <dir>/cursor.ico"},
        {"icon ending in its directory", "[application]\nicon = 'short.ico'\n", templatePath,
         "tavik-pack: <dir>/project.toml:2: application.icon: icon file ends inside its directory: <dir>/short.ico"},
        {"icon image beyond the file", "[application]\nicon = 'outside.ico'\n", templatePath,
         "tavik-pack: <dir>/project.toml:2: application.icon: icon image 1 lies outside the file: <dir>/outside.ico"},
        {"icon image of no known kind", "[application]\nicon = 'neither.ico'\n", templatePath,
         "tavik-pack: <dir>/project.toml:2: application.icon: icon image 1 is neither a bitmap nor a PNG image: "
         "<dir>/neither.ico"},
        // The fake template's optional header is all zeros: nothing to put resources into.
        {"template without optional header", "[version]\nfile_version = '1'\n", templatePath,
         "tavik-pack: <dir>/launcher.exe: unknown optional header (neither PE32 nor PE32+)"},
    };
    dir.write("project.toml", "");  // present before each case, so the listing compares like with like
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.insert(all.end(), std::begin(resourceCases), std::end(resourceCases));
    for (const Case& c : all) {
        SCOPED_TRACE(c.name);
        // Comparing the listing before and after shows the failure left no temporary or output
        // file.
        const auto before = dir.entries();
        const auto error = pack(c.project, c.templatePath);
        ASSERT_TRUE(error);
        std::string want = c.want;
        // Replaces every <dir> placeholder, searching again from the start after each replacement.
        for (std::size_t at; (at = want.find("<dir>")) != std::string::npos;) want.replace(at, 5, dir.path().string());
        EXPECT_EQ(describe(*error), want);
        EXPECT_EQ(dir.entries(), before);
    }
}

TEST_F(Packing, UnusableOutputPathLeavesNothingBehind) {
    dir.write("taken/keep.txt", "a directory where the output should go");
    dir.write("project.toml", "");
    const auto before = dir.entries();
    // The output path is an existing directory, so the output itself cannot be created.
    const auto intoDirectory = pack("", templatePath, "taken");
    ASSERT_TRUE(intoDirectory);
    EXPECT_THAT(describe(*intoDirectory), HasSubstr((dir / "taken").string() + ": cannot create output"));
    EXPECT_EQ(dir.entries(), before);

    // The output's parent does not exist, so the temporary file placed beside the output cannot be
    // made. The error names the output path.
    const auto intoMissingDirectory = pack("", templatePath, "absent/out.exe");
    ASSERT_TRUE(intoMissingDirectory);
    EXPECT_EQ(describe(*intoMissingDirectory),
              "tavik-pack: " + (dir / "absent/out.exe").string() + ": cannot create a temporary file beside the output");
    EXPECT_EQ(dir.entries(), before);
}

TEST_F(Packing, FailureKeepsAnEarlierOutputUntouched) {
    dir.write("out.exe", "earlier output");
    // The earlier output must survive a failed pack byte for byte.
    ASSERT_TRUE(pack("[files]\nembed = ['missing.jar']\n"));
    EXPECT_EQ(readBytes(dir / "out.exe"), std::vector<unsigned char>({'e', 'a', 'r', 'l', 'i', 'e', 'r', ' ', 'o',
                                                                      'u', 't', 'p', 'u', 't'}));
}

// The distribution's four templates, told apart by their last section's size.
TEST_F(Packing, TemplateComesFromTheDistributionByKindAndArchitecture) {
    const fs::path root = dir / "dist";
    const char* const templates[] = {"win64/launcher.exe", "win64/launcher-console.exe", "win32/launcher.exe",
                                     "win32/launcher-console.exe", "mine.exe"};
    // Last-section sizes are 0x100, 0x180, 0x200, 0x280 and 0x300 in list order, so every template
    // has distinct bytes.
    std::uint32_t dataSize = 0x100;
    for (const char* name : templates) {
        FakePe image;
        image.sections.back().rawSize = dataSize;
        dataSize += 0x80;
        dir.write("dist/" + std::string(name), image.bytes());
    }
    struct Case {
        const char* name;
        std::string project;
        Architecture architecture;
        std::string named;  // the template named on the command line, if any
        std::string expected;
    };
    const Case cases[] = {
        {"console by name", "[application]\nexecutable_kind = 'console'\n", Architecture::X64, "",
         "win64/launcher-console.exe"},
        {"console by number", "[application]\nexecutable_kind = 0\n", Architecture::X64, "",
         "win64/launcher-console.exe"},
        {"console by a raw record the launcher reads as 0", "[narrow]\n107 = ' 0x'\n", Architecture::X64, "",
         "win64/launcher-console.exe"},
        {"the last record of the kind counts", "[application]\nexecutable_kind = 'console'\n[narrow]\n107 = '1'\n",
         Architecture::X64, "", "win64/launcher.exe"},
        {"gui", "[application]\nexecutable_kind = 'gui'\n", Architecture::X64, "", "win64/launcher.exe"},
        {"service", "[application]\nexecutable_kind = 'service'\n", Architecture::X64, "", "win64/launcher.exe"},
        {"message-box kind", "[application]\nexecutable_kind = 5\n", Architecture::X64, "", "win64/launcher.exe"},
        {"no kind", "[application]\nmain_class = 'M'\n", Architecture::X64, "", "win64/launcher.exe"},
        {"x86 console", "[application]\nexecutable_kind = 'console'\n", Architecture::X86, "",
         "win32/launcher-console.exe"},
        {"x86 gui", "[application]\nexecutable_kind = 'gui'\n", Architecture::X86, "", "win32/launcher.exe"},
        {"a named template wins", "[application]\nexecutable_kind = 'console'\n", Architecture::X86, "mine.exe",
         "mine.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackRequest request = test::requestFor(c.named.empty() ? fs::path() : root / c.named,
                                               dir.write("project.toml", c.project), dir / "out.exe");
        request.distributionRoot = root;
        request.architecture = c.architecture;
        ASSERT_EQ(packLauncher(request), std::nullopt);

        const auto output = readBytes(dir / "out.exe");
        const auto chosen = readBytes(root / c.expected);
        ASSERT_GT(output.size(), chosen.size());
        EXPECT_TRUE(std::equal(chosen.begin(), chosen.end(), output.begin()));
        // The block must begin right where the chosen template's bytes end.
        EXPECT_TRUE(decodeBlock(output, chosen.size()));
    }
}

TEST_F(Packing, MissingDefaultTemplateIsNamed) {
    PackRequest request =
        test::requestFor({}, dir.write("project.toml", "[application]\nexecutable_kind = 'console'\n"), dir / "out.exe");
    request.distributionRoot = dir / "dist";
    const auto error = packLauncher(request);
    ASSERT_TRUE(error);
    // With no template named and the architecture left unset, the expected default path lies under
    // win64, and it appears in the error.
    EXPECT_EQ(describe(*error),
              "tavik-pack: " + (dir / "dist/win64/launcher-console.exe").string() + ": template not found");
    EXPECT_FALSE(fs::exists(dir / "out.exe"));
}

TEST_F(Packing, MissingProjectFileIsReported) {
    const auto error = packLauncher(test::requestFor(templatePath, dir / "absent.toml", dir / "out.exe"));
    ASSERT_TRUE(error);
    // A missing project file is reported against its own path, and no output is created.
    EXPECT_EQ(describe(*error), "tavik-pack: " + (dir / "absent.toml").string() + ": project file not found");
    EXPECT_FALSE(fs::exists(dir / "out.exe"));
}

}  // namespace
}  // namespace tavik::pack
