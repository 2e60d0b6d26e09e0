// The packer's own reader of packed executables, checked against the tests'
// independent decoder, and the project it recovers from what it read.
#include "tools/pack/PackedImage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/pack/BlockDecoder.h"
#include "tests/pack/FakePe.h"
#include "tests/pack/PackRequests.h"
#include "tests/pack/ScratchDir.h"
#include "tools/pack/BlockWriter.h"
#include "tools/pack/DefaultMessages.h"
#include "tools/pack/Packer.h"
#include "tools/pack/RecoveredProject.h"

namespace tavik::pack {
namespace {

namespace fs = std::filesystem;
using test::FakePe;
using test::readBytes;
using test::ScratchDir;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Writes the default FakePe as launcher.exe and the given TOML, packs without a runtime jar while
// expecting no error, and returns the output bytes. Each call overwrites the same file names in
// dir.
std::vector<unsigned char> packed(const ScratchDir& dir, const std::string& toml) {
    const fs::path templatePath = dir.write("launcher.exe", FakePe{}.bytes());
    const fs::path project = dir.write("project.toml", toml);
    EXPECT_EQ(packLauncher(test::requestFor(templatePath, project, dir / "app.exe")), std::nullopt);
    return readBytes(dir / "app.exe");
}

// Reduces records to (id, text) pairs, which are what the independent decoder yields.
// decltype(Record::text) keeps std::string for narrow records and std::u16string for wide ones.
template <class Record>
std::vector<std::pair<std::int32_t, decltype(Record::text)>> pairs(const std::vector<Record>& records) {
    std::vector<std::pair<std::int32_t, decltype(Record::text)>> result;
    for (const Record& record : records) result.emplace_back(record.id, record.text);
    return result;
}

// Covers an installer flavour and three embedded files: one bare path, one renamed into a lib
// subfolder, and one empty. It also has a top-level message, two locales (fr has no messages), raw
// narrow records 122 and 9000, and a raw wide record with the same id as a message.
const char kProject[] =
    "[application]\nmain_class = 'M'\nflavour = 'installer'\n"
    "[files]\nembed = [ 'a.txt', { source = 'b.bin', name = 'lib\\b.bin' }, 'empty.txt' ]\n"
    "[messages]\n1005 = 'No Java.'\n"
    "[[locale]]\nkey = 'de'\nmessages = { 1005 = 'Kein Java.', 1000 = 'Fehler' }\n"
    "[[locale]]\nkey = 'fr'\n"
    "[narrow]\n122 = 'again'\n9000 = 'raw'\n"
    "[wide]\n1005 = 'later'\n";

void writeProjectFiles(const ScratchDir& dir) {
    dir.write("a.txt", "alpha");
    // b.bin holds NUL, the mask byte 0xD6 itself (which masks to 0x00) and 0xFF. empty.txt yields
    // a zero-length entry.
    dir.write("b.bin", std::string("\0\xD6\xFF", 3));
    dir.write("empty.txt", "");
}

TEST(PackedImage, ReadsRecordsInFileOrderAsTheIndependentDecoderDoes) {
    ScratchDir dir;
    writeProjectFiles(dir);
    const auto file = packed(dir, kProject);
    const auto image = readPackedImage(file);
    ASSERT_TRUE(image) << image.error();
    const auto decoded = test::decodeBlock(file, FakePe::kDefaultPayloadOffset);
    ASSERT_TRUE(decoded);

    // The block begins exactly at the template's payload offset.
    EXPECT_EQ(image.value().blockStart, FakePe::kDefaultPayloadOffset);
    EXPECT_EQ(pairs(image.value().narrow), decoded->narrow);
    EXPECT_EQ(pairs(image.value().wide), decoded->wide);
    ASSERT_EQ(image.value().sets.size(), decoded->sets.size());
    for (std::size_t i = 0; i < decoded->sets.size(); ++i) {
        EXPECT_EQ(image.value().sets[i].key, decoded->sets[i].key);
        EXPECT_EQ(pairs(image.value().sets[i].records), decoded->sets[i].records);
    }
    // The archive starts where the decoder stopped reading the block.
    EXPECT_EQ(image.value().archiveStart, decoded->end);
    EXPECT_THAT(image.value().irregularities, IsEmpty());

    const std::vector<std::string> contents = {"alpha", std::string("\0\xD6\xFF", 3), ""};
    ASSERT_EQ(image.value().entries.size(), contents.size());
    // Each entry is an 8-byte size followed by its data, so each data offset is 8 past the
    // previous data end. Here the first is at end+8 with size 5 ("alpha"), the second at end+8+5+8
    // with size 3. The last must end exactly at the file's end.
    std::uint64_t next = decoded->end;
    for (std::size_t i = 0; i < contents.size(); ++i) {
        const ArchiveEntry& entry = image.value().entries[i];
        EXPECT_EQ(entry.offset, next + 8);
        EXPECT_EQ(entry.size, contents[i].size());
        const auto bytes = unmaskedEntry(file, entry);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), contents[i]);
        next = entry.offset + entry.size;
    }
    EXPECT_EQ(next, file.size());
}

// Only a cut right after the block or after a whole entry leaves a packed
// executable (with fewer entries); every other cut is an error, never a read
// past the end.
TEST(PackedImage, EveryCutOfTheFileIsAnErrorUnlessAtAnEntryBoundary) {
    ScratchDir dir;
    writeProjectFiles(dir);
    const auto file = packed(dir, kProject);
    const auto whole = readPackedImage(file);
    ASSERT_TRUE(whole);
    // The index of an offset in this list equals the number of whole entries before it.
    // archiveStart stands for 0 entries and the end of entry k for k+1. Each header adds 8 bytes,
    // so even the empty entry gives a distinct offset.
    std::vector<std::uint64_t> boundaries = {whole.value().archiveStart};
    for (const ArchiveEntry& entry : whole.value().entries) boundaries.push_back(entry.offset + entry.size);
    // Sizes run from 0 to file.size()-1, and each prefix is copied into its own vector so the
    // reader sees exactly size bytes. At boundaries the whole-file boundary is never tried.
    for (std::size_t size = 0; size < file.size(); ++size) {
        const std::vector<unsigned char> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
        const auto image = readPackedImage(cut);
        const auto boundary = std::find(boundaries.begin(), boundaries.end(), size);
        if (boundary == boundaries.end()) {
            EXPECT_FALSE(image) << "cut at " << size;
        } else {
            ASSERT_TRUE(image) << "cut at " << size << ": " << image.error();
            // Distance into boundaries is the expected entry count.
            EXPECT_EQ(image.value().entries.size(), static_cast<std::size_t>(boundary - boundaries.begin()));
        }
    }
}

// Appends a hand-made block, with no archive after it, to the default FakePe bytes.
std::vector<unsigned char> withBlock(std::vector<unsigned char> block) {
    std::vector<unsigned char> file = FakePe{}.bytes();
    file.insert(file.end(), block.begin(), block.end());
    return file;
}

// Writes value little-endian in place at byte at. Nothing is checked, so at+4 must lie within
// bytes.
void putInt32(std::vector<unsigned char>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// Counts and lengths from the file reserve nothing: huge ones just meet the end of the file.
TEST(PackedImage, HugeCountsAndLengthsFailAtTheEndOfTheFile) {
    // With one narrow record, the written block has the narrow count at offset 20, then id at 24
    // and the text length at 28. Each case overwrites one of these.
    PackInput input;
    input.narrow = {{122, "M", {}}};
    const std::vector<unsigned char> block = writeConfigBlock(input);
    constexpr std::size_t kNarrowCount = 20;
    constexpr std::size_t kFirstLength = 28;
    const struct {
        const char* name;
        std::size_t at;
        std::uint32_t value;
        std::string reason;
    } cases[] = {
        {"narrow count", kNarrowCount, 0x7FFFFFFF, "narrow record id"},
        {"narrow length", kFirstLength, 0x7FFFFFF0, "narrow text at offset"},
        {"negative length", kFirstLength, 0xFFFFFFFF, "narrow text has a negative length"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> changed = block;
        putInt32(changed, c.at, c.value);
        const auto image = readPackedImage(withBlock(changed));
        ASSERT_FALSE(image);
        EXPECT_THAT(image.error(), HasSubstr(c.reason));
    }
    std::vector<unsigned char> hugeEntry = withBlock(block);
    // Only the top byte is set, so the size is 2^63 with no data after it. The reader must reject
    // it rather than reserve or seek.
    const std::vector<unsigned char> size = {0, 0, 0, 0, 0, 0, 0, 0x80};
    hugeEntry.insert(hugeEntry.end(), size.begin(), size.end());
    const auto image = readPackedImage(hugeEntry);
    ASSERT_FALSE(image);
    EXPECT_THAT(image.error(), HasSubstr("archive entry at offset"));
}

TEST(PackedImage, NegativeCountsAndOddWideLengthsAreReadAsTheLauncherDoes) {
    PackInput input;
    // Here the narrow count is at 20, the wide count at 24, the record id at 28, the byte length
    // at 32 and the UTF-16 text "ab" (4 bytes) from 36.
    input.wide = {{1005, u"ab", {}}};
    std::vector<unsigned char> block = writeConfigBlock(input);
    putInt32(block, 20, 0xFFFFFFFF);  // narrow count -1: no records
    putInt32(block, 32, 3);           // wide length 3: one unit, then a byte the launcher drops
    // Removing the fourth text byte leaves exactly the 3 bytes the new length claims, so the rest
    // of the block still lines up.
    block.erase(block.begin() + 36 + 3);
    const auto image = readPackedImage(withBlock(block));
    ASSERT_TRUE(image) << image.error();
    EXPECT_THAT(image.value().narrow, IsEmpty());
    ASSERT_EQ(image.value().wide.size(), 1u);
    EXPECT_EQ(image.value().wide[0].text, u"a");
    // The two changes are expected to yield two irregularities. recoverProject then reports
    // problems instead of producing a project from an irregular block.
    EXPECT_EQ(image.value().irregularities.size(), 2u);
    EXPECT_THAT(recoverProject(image.value()).problems, Not(IsEmpty()));
}

// Packs the TOML in a fresh directory, reads and recovers it, expects no problems, and returns
// only the recovered TOML text.
std::string recoveredToml(const std::string& toml) {
    ScratchDir dir;
    const auto image = readPackedImage(packed(dir, toml));
    EXPECT_TRUE(image);
    const RecoveredProject project = recoverProject(image.value());
    EXPECT_THAT(project.problems, IsEmpty());
    return project.toml;
}

// The readable part is the longest prefix sorted by id: raw records that
// continue it read back as keys, the others stay raw.
TEST(RecoveredProject, RawRecordsThatContinueTheSortedPrefixBecomeKeys) {
    const struct {
        const char* toml;
        std::string want;
    } cases[] = {
        {"[application]\nmain_class = 'M'\n[narrow]\n2001 = 'r'\n",
         "[application]\nmain_class = \"M\"\nflavour = \"installer\"\n"},
        {"[application]\nmain_class = 'M'\n[narrow]\n107 = 1\n", "[narrow]\n107 = \"1\"\n"},
        {"[application]\nmain_class = 'M'\n[narrow]\n2001 = 'x'\n", "[narrow]\n2001 = \"x\"\n"},
        {"[java]\nversion_options = [ { condition = '9-11', option = '-Xss1m' } ]\n[narrow]\n10201 = '*1.8*'\n",
         "[narrow]\n10201 = \"*1.8*\"\n"},
        {"[narrow]\n2002 = 1\n", "[narrow]\n2002 = \"1\"\n"},
        {"[files]\nembed = []\n", "[files]\nembed = []\n"},
        {"[service]\nname = 'S'\n[messages]\n20017 = 'as a message'\n",
         "[service]\nname = \"S\"\ndescription = \"as a message\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.toml);
        EXPECT_THAT(recoveredToml(c.toml), HasSubstr(c.want));
    }
    // Contrast with the embed = [] case: with no files list at all, no [files] section is
    // recovered.
    EXPECT_THAT(recoveredToml("[application]\nmain_class = 'M'\n"), Not(HasSubstr("[files]")));
}

// Without a runtime jar, so an empty embed list and no list at all both occur.
TEST(RecoveredProject, PacksTheSameBytesWithoutARuntimeJar) {
    // The empty project and the empty embed list must give different recovered TOML and still
    // repack to identical bytes.
    const char* const projects[] = {
        "", "[files]\nembed = []\n", kProject,
        "[application]\nmain_class = 'M'\n[narrow]\n2002 = 1\n2003 = 'x'\n",
    };
    for (const char* toml : projects) {
        SCOPED_TRACE(toml);
        ScratchDir dir;
        writeProjectFiles(dir);
        const auto file = packed(dir, toml);
        const auto image = readPackedImage(file);
        ASSERT_TRUE(image) << image.error();
        const RecoveredProject project = recoverProject(image.value());
        ASSERT_THAT(project.problems, IsEmpty());
        ScratchDir out;
        for (const RecoveredFile& extracted : project.files) {
            const auto bytes = unmaskedEntry(file, image.value().entries[extracted.entry]);
            out.write(extracted.source.string(), bytes);
        }
        const fs::path projectPath = out.write(kExtractedProjectName, project.toml);
        ASSERT_EQ(packLauncher(test::requestFor(dir / "launcher.exe", projectPath, out / "again.exe")), std::nullopt);
        EXPECT_TRUE(readBytes(out / "again.exe") == file) << project.toml;
    }
}

}  // namespace
}  // namespace tavik::pack
