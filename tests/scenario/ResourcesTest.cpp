// The version resource, icon and manifest the packer writes, as Windows reads
// them under Wine (tests/support/resprobe: the version API, the resource
// loader and icon functions, the activation context), and packed programs
// with them that still find their block and start the recording VM.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "tests/scenario/Scenario.h"
#include "tests/scenario/TestRuntime.h"

namespace tavik::scenario {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsSupersetOf;
using ::testing::Not;

// Writes the low width bytes of value, lowest first. With width 2 only the low 16 bits survive, so
// 0x12345678 gives 78 56.
void appendLittleEndian(std::string& bytes, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
}

// Always writes four bytes, highest first, as PNG lengths, CRCs and the zlib checksum need. For
// example, 0x0000000D gives 00 00 00 0D.
void appendBigEndian(std::string& bytes, std::uint32_t value) {
    for (int i = 4; i-- > 0;) bytes.push_back(static_cast<char>(value >> (8 * i)));
}

// Computes CRC-32 bit by bit, without a table, with the reflected polynomial PNG uses. It starts
// from all ones and inverts the result at the end.
std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    return ~crc;
}

// A PNG chunk is its length, type, data and a CRC over type and data only, which is why the length
// bytes stay out of the crc32 call.
void appendPngChunk(std::string& png, const std::string& type, const std::string& data) {
    appendBigEndian(png, static_cast<std::uint32_t>(data.size()));
    png += type + data;
    appendBigEndian(png, crc32(type + data));
}

// An RGBA PNG of one colour, its pixels in stored (uncompressed) deflate blocks.
std::string pngImage(int size) {
    // Each row is a filter byte followed by size pixels of four bytes, so a 256-pixel image holds
    // 256 * 1025 = 262400 bytes.
    std::string pixels;
    for (int row = 0; row < size; ++row) {
        pixels.push_back('\0');  // no filter
        for (int column = 0; column < size; ++column) pixels += std::string("\x20\x60\xA0\xFF", 4);
    }
    // A zlib header comes first, then stored blocks of at most 0xFFFF bytes. The 262400 bytes need
    // five blocks: four full ones and one of 262400 - 4 * 65535 = 260 bytes.
    std::string deflated("\x78\x01", 2);
    for (std::size_t at = 0; at < pixels.size(); at += 0xFFFF) {
        const std::size_t length = std::min<std::size_t>(0xFFFF, pixels.size() - at);
        // The block header byte is 1 only on the final block. A stored block is its length, the
        // ones' complement of that length, and the raw bytes.
        deflated.push_back(at + length == pixels.size() ? 1 : 0);
        appendLittleEndian(deflated, static_cast<std::uint32_t>(length), 2);
        appendLittleEndian(deflated, static_cast<std::uint32_t>(~length & 0xFFFF), 2);
        deflated += pixels.substr(at, length);
    }
    // Computes Adler-32 over the uncompressed pixels, appended big-endian after the last block as
    // zlib requires.
    std::uint32_t a = 1, b = 0;
    for (const char c : pixels) {
        a = (a + static_cast<unsigned char>(c)) % 65521;
        b = (b + a) % 65521;
    }
    appendBigEndian(deflated, b << 16 | a);
    // IHDR holds width and height big-endian, then the five one-byte fields below, 13 bytes in
    // all.
    std::string header;
    appendBigEndian(header, static_cast<std::uint32_t>(size));
    appendBigEndian(header, static_cast<std::uint32_t>(size));
    header += std::string("\x08\x06\0\0\0", 5);  // 8 bits, RGBA, deflate, no filter, no interlace
    // Writes the eight-byte PNG signature. For size 256 the file is 8 + 25 (IHDR) + 12 + 262431
    // (IDAT) + 12 (IEND) = 262488 bytes, the length the icon test expects.
    std::string png("\x89PNG\r\n\x1A\n", 8);
    appendPngChunk(png, "IHDR", header);
    appendPngChunk(png, "IDAT", deflated);
    appendPngChunk(png, "IEND", "");
    return png;
}

// A 32-bit bitmap of one colour with its AND mask, as icon files hold them.
std::string bitmapImage(int size) {
    // Writes a 40-byte bitmap header. Its height is twice the size because an icon bitmap stacks
    // the colour image and the AND mask.
    std::string image;
    for (const std::uint32_t field : {40u, static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(2 * size)})
        appendLittleEndian(image, field, 4);
    appendLittleEndian(image, 1, 2);   // planes
    appendLittleEndian(image, 32, 2);  // bits per pixel
    // Compression, image size, resolutions and colour counts are all left zero.
    image.append(24, '\0');
    // 0xFF2060A0 written little-endian gives A0 60 20 FF, the PNG's colour in the bitmap's blue,
    // green, red, alpha byte order.
    for (int pixel = 0; pixel < size * size; ++pixel) appendLittleEndian(image, 0xFF2060A0, 4);
    // Mask rows of one bit a pixel are padded to four bytes, so 16 pixels need (16 + 31) / 32 * 4
    // = 4 bytes a row. A 16-pixel image is then 40 + 1024 + 64 = 1128 bytes, and a 32-pixel one is
    // 40 + 4096 + 128 = 4264.
    image.append(static_cast<std::size_t>((size + 31) / 32 * 4 * size), '\0');
    return image;
}

// An .ico file with an image of each size: a PNG for 256 pixels, as icon
// editors write it, a bitmap for the others.
std::string iconFile(const std::vector<int>& sizes) {
    // All images are built first because each directory entry needs its image's size and offset
    // before any image is written.
    std::vector<std::string> images;
    for (const int size : sizes) images.push_back(size == 256 ? pngImage(size) : bitmapImage(size));
    std::string file;
    // The icon directory header is a reserved zero, type 1 for an icon, then the image count.
    appendLittleEndian(file, 0, 2);
    appendLittleEndian(file, 1, 2);
    appendLittleEndian(file, static_cast<std::uint32_t>(images.size()), 2);
    // The first image starts after the 6-byte header and one 16-byte entry per image; for three
    // sizes that is offset 54.
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        // Width and height are one byte each, so 256 & 0xFF gives 0. Colour count and reserved,
        // planes and bit count follow.
        file.append(2, static_cast<char>(sizes[i] & 0xFF));  // 0 stands for 256
        file.append(2, '\0');
        appendLittleEndian(file, 1, 2);
        appendLittleEndian(file, 32, 2);
        appendLittleEndian(file, static_cast<std::uint32_t>(images[i].size()), 4);
        appendLittleEndian(file, offset, 4);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    // Images follow in the same order as their entries, so the running offsets point at them.
    for (const std::string& image : images) file += image;
    return file;
}

// What Windows reads from the file's resources, one fact a line.
std::vector<std::string> probe(const fs::path& file) {
    std::string output;
    // resprobe runs under Wine on the file's Windows path. A nonzero exit fails the test, but the
    // lines read so far are still returned.
    EXPECT_EQ(runWineTool({supportProgram("resprobe.exe").string(), windowsPath(file)}, output), 0) << output;
    return textLines(output);
}

// Returns the lines from the first one starting with first through the end, or nothing if no line
// does.
std::vector<std::string> linesFrom(const std::vector<std::string>& lines, const std::string& first) {
    const auto at =
        std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(first, 0) == 0; });
    return {at, lines.end()};
}

// Returns the lines before the first one starting with first, or every line if none does.
std::vector<std::string> linesBefore(const std::vector<std::string>& lines, const std::string& first) {
    const auto at =
        std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(first, 0) == 0; });
    return {lines.begin(), at};
}

// Wine's side-by-side name of the common-controls 6 assembly of the architecture.
std::string commonControlsAssembly() {
    // Like the identity below, this maps win64 to amd64 and any other architecture to x86.
    return (architecture() == "win64" ? "amd64" : "x86") +
           std::string("_microsoft.windows.common-controls_6595b64144ccf1df_6.0.2600.2982_none_deadbeef");
}

std::string commonControlsIdentity() {
    return std::string("Microsoft.Windows.Common-Controls,processorArchitecture=\"") +
           (architecture() == "win64" ? "amd64" : "x86") +
           "\",publicKeyToken=\"6595b64144ccf1df\",type=\"win32\",version=\"6.0.2600.2982\"";
}

// Which comctl32 a load inside the context got: "common controls 6" from the
// side-by-side store, "system32" the plain one. Wine's DllGetVersion says 5.81
// for both, as one library serves both.
std::string comctl32Source(const std::string& line) {
    // Only the path in the line tells the two libraries apart. A line matching neither comes back
    // unchanged, so the mismatch shows in the assertion.
    if (line.find("\\winsxs\\" + commonControlsAssembly() + "\\comctl32.dll") != std::string::npos)
        return "comctl32 common controls 6";
    if (line.find("\\system32\\comctl32.dll") != std::string::npos) return "comctl32 system32";
    return line;
}

// The facts start at the run-level line, or at the manifest line when the probe printed no run
// level. comctl32 lines are rewritten to their source, so expectations carry no Wine paths.
std::vector<std::string> manifestFacts(const std::vector<std::string>& lines) {
    std::vector<std::string> facts = linesFrom(lines, "run-level");
    if (facts.empty()) facts = linesFrom(lines, "manifest");
    for (std::string& fact : facts)
        if (fact.rfind("comctl32 ", 0) == 0) fact = comctl32Source(fact);
    return facts;
}

// Fills every version and manifest field, with non-ASCII text in several strings to check they
// come through intact.
const std::string kFullResources = R"(
[version]
file_version = "1.2.3.4"
product_version = "5.6"
company = "Norvale Systems"
product_name = "Tavik Édition"
description = "Beispiel für Zeichen: 中文"
copyright = "© 2026 Norvale"
original_filename = "app.exe"

[manifest]
execution_level = "as_invoker"
dpi_aware = "per_monitor_v2"
long_path_aware = true
common_controls = true
)";

// Builds a console project around an extra [application] line and the tables that follow [java];
// application may be empty.
std::string project(const std::string& application, const std::string& rest) {
    return "[application]\nmain_class = \"com.example.Main\"\nexecutable_kind = \"console\"\n" + application +
           "\n[java]\nsearch_sequence = [ { kind = \"A\", value = \"jre\" } ]\n" + rest;
}

// The launcher read its whole block and archive, and called main with the arguments.
void expectStartedWith(const fs::path& exe, TestRuntime& jre, const RunResult& r) {
    // The log and stderr are printed because a launcher that fails before the VM leaves nothing
    // else to read.
    EXPECT_EQ(r.exitCode, 0) << r.log << r.err;
    EXPECT_EQ(jre.mainArguments(),
              (std::vector<std::string>{"false", "com.example.Main", "", "", "false", windowsPath(exe), "one"}));
    // The VM option must give the packed file's whole size as the position.
    EXPECT_THAT(jre.vmOptions(), Contains("-Dtavik.unextractedPosition=" + std::to_string(fs::file_size(exe))));
}

// Passes the single argument "one", which must arrive as the last main argument expectStartedWith
// checks.
RunOptions runWithArgument() {
    RunOptions options = directRun();
    options.arguments.push_back("one");
    return options;
}

TEST(Resources, WindowsReadsTheVersionIconAndManifestThePackerWrote) {
    Scenario s;
    s.writeFile("art/app.ico", iconFile({16, 32, 256}));
    const fs::path exe = s.pack(project("icon = \"art/app.ico\"", kFullResources));
    const auto lines = probe(exe);
    EXPECT_THAT(linesBefore(lines, "icon-group"),
                ElementsAre("file-version 1.2.3.4", "product-version 5.6.0.0", "file-os 0x00040004 file-type 1",
                            "translation 040904b0", "string CompanyName=Norvale Systems",
                            "string FileDescription=Beispiel für Zeichen: 中文", "string FileVersion=1.2.3.4",
                            "string LegalCopyright=© 2026 Norvale", "string OriginalFilename=app.exe",
                            "string ProductName=Tavik Édition", "string ProductVersion=5.6"));
    // File and resource sizes must agree for each image: 1128, 4264 and 262488 are the byte counts
    // bitmapImage and pngImage give for 16, 32 and 256 pixels.
    EXPECT_THAT(
        linesBefore(linesFrom(lines, "icon-group"), "run-level"),
        ElementsAre("icon-group 1 of 3 images", "icon 1: 16x16 32 bit 1128 bytes, resource 1128 bytes, created 16x16",
                    "icon 2: 32x32 32 bit 4264 bytes, resource 4264 bytes, created 32x32",
                    "icon 3: 256x256 32 bit 262488 bytes, resource 262488 bytes, created 256x256"));
    EXPECT_THAT(manifestFacts(lines),
                ElementsAre("run-level 1 ui-access 0", "setting dpiAware=true/pm",
                            "setting dpiAwareness=PerMonitorV2, PerMonitor", "setting longPathAware=true",
                            "assembly 1 ,version=\"0.0.0.0\"", "assembly 2 " + commonControlsIdentity(),
                            "comctl32 common controls 6"));
}

// The packed program's own process: its block is found after the new last
// section, and the loader gave it the manifest's common controls.
TEST(Resources, PackedProgramWithResourcesStartsAndLoadsCommonControls6) {
    // Each case packs a fresh project, and only the manifest differs between cases; it decides
    // which comctl32 the packed program's process gets.
    struct Case {
        const char* name;
        std::string manifest;
        std::string comctl32;
    };
    const Case cases[] = {
        {"common controls", "[manifest]\ncommon_controls = true\n", "common controls 6"},
        {"manifest without them", "[manifest]\ndpi_aware = true\n", "system32"},
        {"no manifest", "", "system32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        TestRuntime jre(s.dir() / "jre");
        // The recording VM must log a line starting with "comctl32 "; it is looked up below by
        // that prefix.
        jre.reportCommonControls().create();
        s.writeFile("app.ico", iconFile({16}));
        const fs::path exe = s.pack(project("icon = \"app.ico\"", "[version]\nfile_version = \"2.0\"\n" + c.manifest));
        const RunResult r = s.run(exe, runWithArgument());
        expectStartedWith(exe, jre, r);
        const auto calls = jre.jvmCalls();
        const auto line = std::find_if(calls.begin(), calls.end(),
                                       [](const std::string& call) { return call.rfind("comctl32 ", 0) == 0; });
        // Without that line there is nothing to compare, so the case stops here.
        ASSERT_NE(line, calls.end());
        EXPECT_EQ(comctl32Source(*line), "comctl32 " + c.comctl32);
    }
}

// Each case is packed with only a manifest table. An empty table still yields a manifest at run
// level 1, with the application's own assembly and the plain comctl32.
TEST(Resources, ManifestSettingsAsTheActivationContextReportsThem) {
    struct Case {
        const char* manifest;
        std::vector<std::string> facts;
    };
    // The application's own assembly as the probe prints it; it appears in every case.
    const std::string appOnly = "assembly 1 ,version=\"0.0.0.0\"";
    const Case cases[] = {
        {"", {"run-level 1 ui-access 0", appOnly, "comctl32 system32"}},
        {"execution_level = 'highest_available'\ndpi_aware = true",
         {"run-level 2 ui-access 0", "setting dpiAware=true", appOnly, "comctl32 system32"}},
        {"execution_level = 'require_administrator'\ndpi_aware = 'per_monitor'",
         {"run-level 3 ui-access 0", "setting dpiAware=true/pm", "setting dpiAwareness=PerMonitor", appOnly,
          "comctl32 system32"}},
        {"dpi_aware = 'system'\nlong_path_aware = true\ncommon_controls = true",
         {"run-level 1 ui-access 0", "setting dpiAware=true", "setting longPathAware=true", appOnly,
          "assembly 2 " + commonControlsIdentity(), "comctl32 common controls 6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.manifest);
        Scenario s;
        // An empty case string leaves only the [manifest] header.
        const fs::path exe = s.pack(project("", std::string("[manifest]\n") + c.manifest + "\n"));
        EXPECT_THAT(manifestFacts(probe(exe)), ElementsAreArray(c.facts));
    }
}

// The offset where a template's payload goes: after the last section header's raw data.
std::uint64_t payloadOffsetOf(const std::string& image) {
    // Reads a little-endian field of width bytes. image.at throws if a header offset points past
    // the end of the file.
    const auto field = [&](std::size_t at, int width) {
        std::uint64_t value = 0;
        for (int i = width; i-- > 0;) value = value << 8 | static_cast<unsigned char>(image.at(at + i));
        return value;
    };
    // Offset 60 of the DOS header holds the PE header's offset.
    const std::size_t pe = field(60, 4);
    // The section table starts after the 4-byte signature, the 20-byte file header and the
    // optional header, whose size is at pe+20. The section count at pe+6 selects the last 40-byte
    // entry.
    const std::size_t last = pe + 24 + field(pe + 20, 2) + 40 * (field(pe + 6, 2) - 1);
    // Adds the last section's raw data pointer and raw size, giving the offset where its file data
    // ends.
    return field(last + 20, 4) + field(last + 16, 4);
}

// A project with only a messages table adds no resources. So every byte up to the template's
// payload offset must be the template's own, and the payload must start at the same place.
TEST(Resources, WithoutTheTablesTheTemplateIsCopiedAsItIs) {
    Scenario s;
    TestRuntime jre(s.dir() / "jre");
    jre.create();
    const fs::path exe = s.pack(project("", "[messages]\n1005 = 'no Java'\n"));
    const std::string launcher = readFile(templatePath(architecture()));
    const std::string packed = readFile(exe);
    const auto cut = static_cast<std::size_t>(payloadOffsetOf(launcher));
    ASSERT_GT(packed.size(), cut);
    EXPECT_EQ(packed.substr(0, cut), launcher.substr(0, cut));
    EXPECT_EQ(payloadOffsetOf(packed), cut);
    EXPECT_THAT(probe(exe), ElementsAre("version-info none 1812", "icon-group none", "manifest none 1814"));
    expectStartedWith(exe, jre, s.run(exe, runWithArgument()));
}

// Reads the 16-bit section count at pe+6, taking the PE offset from the low two bytes of the field
// at 60.
std::uint16_t sectionCount(const fs::path& file) {
    const std::string image = readFile(file);
    const std::size_t pe = static_cast<unsigned char>(image.at(60)) | static_cast<unsigned char>(image.at(61)) << 8;
    return static_cast<std::uint16_t>(static_cast<unsigned char>(image.at(pe + 6)) |
                                      static_cast<unsigned char>(image.at(pe + 7)) << 8);
}

// A template with resources of its own, in a section that is not the last:
// what the project does not replace stays; a copy packed again replaces its
// last resource section instead of adding another.
TEST(Resources, TemplateResourcesStayUnlessTheProjectReplacesThem) {
    Scenario s;
    TestRuntime jre(s.dir() / "jre");
    jre.create();
    const fs::path ownTemplate = supportProgram("launcher_with_resources.exe");
    const std::vector<std::string> templateVersion = {"file-version 7.7.7.7", "product-version 7.7.7.7",
                                                      "file-os 0x00040004 file-type 1", "translation 040904b0",
                                                      "string FileDescription=Template with resources"};
    const std::vector<std::string> templateIcon = {
        "icon-group 1 of 1 images", "icon 1: 24x24 32 bit 2440 bytes, resource 2440 bytes, created 24x24"};
    // The template must carry its own version resource; otherwise the checks below that it stays
    // would prove nothing.
    ASSERT_THAT(probe(ownTemplate), IsSupersetOf(templateVersion));

    // A manifest alone leaves the template's version and icon untouched and adds exactly one
    // section.
    const fs::path withManifest = s.pack(project("", "[manifest]\ncommon_controls = true\n"), "a.exe", {ownTemplate, {}});
    auto lines = probe(withManifest);
    EXPECT_THAT(linesBefore(lines, "icon-group"), ElementsAreArray(templateVersion));
    EXPECT_THAT(linesBefore(linesFrom(lines, "icon-group"), "run-level"), ElementsAreArray(templateIcon));
    EXPECT_THAT(manifestFacts(lines), Contains("comctl32 common controls 6"));
    EXPECT_EQ(sectionCount(withManifest), sectionCount(ownTemplate) + 1);
    expectStartedWith(withManifest, jre, s.run(withManifest, runWithArgument()));

    // A version table replaces the template's whole version resource, dropping its description
    // string, and the icon is replaced too. The manifest stays absent because neither side
    // supplied one.
    s.writeFile("app.ico", iconFile({16, 32}));
    const fs::path withVersion =
        s.pack(project("icon = 'app.ico'", "[version]\nfile_version = '1.2.3.4'\n"), "b.exe", {ownTemplate, {}});
    lines = probe(withVersion);
    EXPECT_THAT(lines, IsSupersetOf({"file-version 1.2.3.4", "icon-group 1 of 2 images", "manifest none 1814"}));
    EXPECT_THAT(lines, Not(Contains("string FileDescription=Template with resources")));

    // Packing withVersion again: file_version 3.0 replaces its version, the icon from the earlier
    // pack stays, and the section count does not grow.
    const fs::path repacked = s.pack(project("", "[version]\nfile_version = '3.0'\n"), "c.exe", {withVersion, {}});
    lines = probe(repacked);
    EXPECT_THAT(lines, IsSupersetOf({"file-version 3.0.0.0", "icon-group 1 of 2 images"}));
    EXPECT_EQ(sectionCount(repacked), sectionCount(withVersion));
    expectStartedWith(repacked, jre, s.run(repacked, runWithArgument()));
}

}  // namespace
}  // namespace tavik::scenario
