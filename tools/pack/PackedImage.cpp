/*
 * Takes a packed executable apart without changing it. readPackedImage finds where the
 * configuration block starts and reads the machine, the subsystem and the resource types of the
 * image before the block. It then walks the block's header, narrow records, wide records and
 * override sets with one Cursor, and splits what is left into archive entries up to the signature
 * or the end of the file. The Cursor keeps the first failure and makes every later read return
 * nothing, so a run of reads needs only one check at its end. Anything the launcher accepts but
 * the packer never writes is recorded as an irregularity instead of failing.
 */
#include "tools/pack/PackedImage.h"

#include <algorithm>
#include <cstdio>
#include <variant>
#include <optional>

#include "launcher/core/BlockLocation.h"
#include "launcher/core/PackedFormat.h"
#include "tools/pack/LittleEndian.h"
#include "tools/pack/PeImage.h"
#include "tools/pack/ResourceImage.h"
#include "tools/pack/TextEncoding.h"

namespace tavik::pack {
namespace {

// File header: Machine right after the signature. Optional header: Subsystem
// at 68 in both the 32-bit and the 64-bit layout.
constexpr std::uint64_t kMachineField = 4;
constexpr std::uint64_t kSubsystemField = 68;
constexpr std::uint16_t kMachineX64 = 0x8664;
constexpr std::uint16_t kMachineX86 = 0x014C;
constexpr std::uint16_t kSubsystemGui = 2;
constexpr std::uint16_t kSubsystemConsole = 3;

// A bounded reader over the file between two offsets. It holds a reference to the vector, so the
// file must outlive it.
class Cursor {
public:
    // Reads from `at` up to `end`.
    Cursor(const std::vector<unsigned char>& file, std::uint64_t at, std::uint64_t end)
        : file_(file), at_(at), end_(end) {}

    std::uint64_t position() const { return at_; }
    std::uint64_t remaining() const { return end_ - at_; }
    const std::optional<std::string>& failure() const { return failure_; }

    // Builds up to eight bytes into a little-endian value and moves forward only on success; a
    // short read records a message that names the offset and the bytes still left.
    std::optional<std::uint64_t> unsignedField(std::size_t width, const char* what) {
        if (failure_) return std::nullopt;
        if (remaining() < width) return fail(what, width);
        std::uint64_t value = 0;
        for (std::size_t i = width; i-- > 0;) value = (value << 8) | file_[static_cast<std::size_t>(at_ + i)];
        at_ += width;
        return value;
    }
    std::optional<std::int32_t> int32(const char* what) {
        const auto value = unsignedField(4, what);
        if (!value) return std::nullopt;
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(*value));
    }

    bool skip(std::uint64_t count, const char* what) {
        if (count > remaining()) {
            fail(what, count);
            return false;
        }
        at_ += count;
        return true;
    }

    // A length field and that many bytes; none when they are not all there.
    std::optional<std::string> lengthAndBytes(const char* what) {
        const auto length = int32(what);
        if (!length) return std::nullopt;
        // The offset reported is that of the length field itself, four bytes back, because int32
        // has already moved past it.
        if (*length < 0) return failWith(std::string(what) + " has a negative length at offset " + offset(at_ - 4));
        // A length larger than what is left fails before anything is copied, so a huge length
        // cannot make the string read past the end.
        if (static_cast<std::uint64_t>(*length) > remaining()) return fail(what, static_cast<std::uint64_t>(*length));
        const auto begin = file_.begin() + static_cast<std::ptrdiff_t>(at_);
        at_ += static_cast<std::uint64_t>(*length);
        return std::string(begin, begin + *length);
    }

private:
    static std::string offset(std::uint64_t at) { return std::to_string(at); }

    // For example, a 4-byte field read at offset 100 with 2 bytes left gives "block header at
    // offset 100 needs 4 bytes, the file has 2 left".
    std::nullopt_t fail(const char* what, std::uint64_t wanted) {
        return failWith(std::string(what) + " at offset " + offset(at_) + " needs " + std::to_string(wanted) +
                        " bytes, the file has " + std::to_string(remaining()) + " left");
    }
    std::nullopt_t failWith(std::string text) {
        failure_ = std::move(text);
        return std::nullopt;
    }

    const std::vector<unsigned char>& file_;
    std::uint64_t at_;
    std::uint64_t end_;
    std::optional<std::string> failure_;
};

std::uint16_t u16At(const std::vector<unsigned char>& file, std::uint64_t at) {
    // Past the end this gives 0, which readPeFacts then reports as an unknown machine or
    // subsystem.
    if (at + 2 > file.size()) return 0;
    const auto i = static_cast<std::size_t>(at);
    return static_cast<std::uint16_t>(file[i] | file[i + 1] << 8);
}

std::string hex(std::uint32_t value, int digits) {
    char text[16];
    // Upper-case hex padded to `digits` places: hex(0x14C, 4) gives "0x014C". The buffer holds the
    // longest 8-digit form plus its terminator.
    std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
    return text;
}

// payloadOffset has checked the headers up to the section table.
void readPeFacts(const std::vector<unsigned char>& file, PackedImage& image) {
    const pe::HeaderWalk walk = pe::walkHeaders(file.data(), file.size());
    // readPackedImage calls this only after payloadOffset has succeeded on the same bytes, and the
    // .value() calls rely on that.
    const std::uint64_t peHeader = walk.peOffset.value();
    const std::uint16_t machine = u16At(file, peHeader + kMachineField);
    image.architecture = machine == kMachineX64 ? "x64" : machine == kMachineX86 ? "x86" : "unknown (machine " + hex(machine, 4) + ")";
    // The field ends at byte 70 of the optional header; a shorter header leaves subsystem 0, which
    // is reported as "unknown (0)".
    const bool hasSubsystem = walk.optionalHeaderSize.value() >= kSubsystemField + 2;
    const std::uint16_t subsystem =
        hasSubsystem ? u16At(file, peHeader + pe::kSectionTableOffset + kSubsystemField) : 0;
    image.subsystem = subsystem == kSubsystemGui       ? "gui"
                      : subsystem == kSubsystemConsole ? "console"
                                                       : "unknown (" + std::to_string(subsystem) + ")";
}

// Counts of zero or less mean no records to the launcher; the packer writes none below zero.
std::int32_t recordCount(std::int32_t count, const char* what, PackedImage& image) {
    if (count >= 0) return count;
    image.irregularities.push_back(std::string(what) + " count is negative (" + std::to_string(count) + ")");
    return 0;
}

std::optional<std::u16string> wideText(Cursor& in, PackedImage& image) {
    const auto bytes = in.lengthAndBytes("wide text");
    if (!bytes) return std::nullopt;
    // The launcher drops the odd byte; the packer only writes whole units.
    if (bytes->size() % 2 != 0)
        image.irregularities.push_back("wide text of odd length " + std::to_string(bytes->size()) + " ending at offset " +
                                       std::to_string(in.position()));
    std::u16string text;
    // Takes the bytes in pairs, low byte first: 5 bytes make two units and the fifth is left
    // unread, as the launcher does.
    for (std::size_t i = 0; i + 1 < bytes->size(); i += 2)
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>((*bytes)[i]) |
                                             static_cast<unsigned char>((*bytes)[i + 1]) << 8));
    return text;
}

// No count reserves anything: a huge one runs into the end of the file.
bool readWideRecords(Cursor& in, const char* what, std::vector<WideRecord>& into, PackedImage& image) {
    const auto count = in.int32(what);
    if (!count) return false;
    for (std::int32_t i = recordCount(*count, what, image); i > 0; --i) {
        const auto id = in.int32("wide record id");
        if (!id) return false;
        auto text = wideText(in, image);
        if (!text) return false;
        // Records read from the file get an empty SourcePosition, because no project line stands
        // behind them.
        into.push_back({*id, std::move(*text), {}});
    }
    return true;
}

bool readNarrowRecords(Cursor& in, PackedImage& image) {
    const auto count = in.int32("narrow record count");
    if (!count) return false;
    for (std::int32_t i = recordCount(*count, "narrow record", image); i > 0; --i) {
        const auto id = in.int32("narrow record id");
        if (!id) return false;
        auto text = in.lengthAndBytes("narrow text");
        if (!text) return false;
        image.narrow.push_back({*id, std::move(*text), {}});
    }
    return true;
}

bool readOverrideSets(Cursor& in, PackedImage& image) {
    const auto count = in.int32("override set count");
    if (!count) return false;
    for (std::int32_t i = recordCount(*count, "override set", image); i > 0; --i) {
        auto key = in.lengthAndBytes("override set key");
        if (!key) return false;
        OverrideSet set{std::move(*key), {}, {}};
        // A set's key comes before the set's own record count, and errors there carry the set's
        // label.
        if (!readWideRecords(in, "override set record", set.records, image)) return false;
        image.sets.push_back(std::move(set));
    }
    return true;
}

std::string resourceTypeName(const rsrc::ResourceKey& type) {
    if (const auto* name = std::get_if<std::u16string>(&type))
        return "\"" + encodeUtf8(fromUtf16(*name).value_or(U"\uFFFD")) + "\"";
    switch (const std::uint16_t number = std::get<std::uint16_t>(type)) {
        case rsrc::kVersionType: return "version";
        case rsrc::kIconType: return "icon image";
        case rsrc::kGroupIconType: return "icon";
        case rsrc::kManifestType: return "manifest";
        default: return "type " + std::to_string(number);
    }
}

void readResourceTypes(const std::vector<unsigned char>& file, PackedImage& image) {
    // Only the bytes before the block are passed on, so the resource reader never sees the block
    // or the archive.
    const std::vector<unsigned char> headers(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(image.blockStart));
    const auto resources = imageResources(headers);
    if (!resources) {
        image.irregularities.push_back("resources cannot be read: " + resources.error());
        return;
    }
    for (const rsrc::Resource& resource : resources.value()) {
        std::string name = resourceTypeName(resource.type);
        // Each display name is kept once, in the order first seen, so several icon images list
        // "icon image" a single time.
        if (std::find(image.resourceTypes.begin(), image.resourceTypes.end(), name) == image.resourceTypes.end())
            image.resourceTypes.push_back(std::move(name));
    }
}

// A signature lies behind the archive, where the certificate table entry points.
std::uint64_t archiveEnd(const std::vector<unsigned char>& file, PackedImage& image) {
    const auto entry = droppedSignatureEntry(file, image.blockStart);
    if (!entry) return file.size();
    const std::uint64_t start = le::read32(file, *entry);
    const std::uint64_t size = le::read32(file, *entry + 4);
    // A table that starts inside the image or runs past the file is ignored, and the whole tail
    // then counts as archive. For a 10000-byte file with the block at 4000, a table at 9000 of
    // size 1000 is kept and the archive ends at 9000.
    if (start < image.blockStart || start + size > file.size()) return file.size();
    image.signature = ArchiveEntry{start, size};
    return start;
}

// Entries follow each other up to the end of the file or the signature; nothing marks the last.
bool readArchive(Cursor& in, PackedImage& image) {
    while (in.remaining() > 0) {
        const auto size = in.unsignedField(archive::kSizeBytes, "archive entry size");
        const std::uint64_t offset = in.position();
        // A tail shorter than the size field, or an entry longer than what is left, fails the
        // whole read.
        if (!size || !in.skip(*size, "archive entry")) return false;
        image.entries.push_back({offset, *size});
    }
    return true;
}

}  // namespace

Expected<PackedImage, std::string> readPackedImage(const std::vector<unsigned char>& file) {
    const auto blockStart = payloadOffset(file);
    if (!blockStart) return blockStart.error();
    PackedImage image;
    readPeFacts(file, image);
    image.blockStart = blockStart.value();
    if (image.blockStart == file.size())
        return std::string("nothing follows the last PE section: a launcher template, not a packed executable");
    readResourceTypes(file, image);
    // When a signature was found, the cursor stops in front of it, so its bytes are never taken
    // for an archive entry.
    Cursor in(file, image.blockStart, archiveEnd(file, image));
    const auto magic = in.unsignedField(4, "block magic");
    // A magic that could not be read at all is not rejected here; the cursor's failure comes out
    // at the check below.
    if (magic && *magic != config::kBlockMagic)
        return "no configuration block after the last PE section (magic " + hex(static_cast<std::uint32_t>(*magic), 8) +
               " instead of " + hex(config::kBlockMagic, 8) + ")";
    const auto first = in.unsignedField(4, "block header");
    const auto second = in.unsignedField(4, "block header");
    const auto third = in.unsignedField(8, "block header");
    // Only `third` needs testing: a failure in any earlier field leaves the cursor failed, so
    // every later field is empty too.
    const bool complete = third && readNarrowRecords(in, image) &&
                          readWideRecords(in, "wide record count", image.wide, image) &&
                          readOverrideSets(in, image);
    // Every way to reach false or nothing above went through a failed read, so failure() holds a
    // message here.
    if (!complete) return "configuration block: " + *in.failure();
    image.firstField = static_cast<std::uint32_t>(*first);
    image.secondField = static_cast<std::uint32_t>(*second);
    image.thirdField = *third;
    // The archive begins directly after the last override set; no offset for it is read from the
    // block.
    image.archiveStart = in.position();
    if (!readArchive(in, image)) return "archive: " + *in.failure();
    return image;
}

std::vector<unsigned char> unmaskedEntry(const std::vector<unsigned char>& file, const ArchiveEntry& entry) {
    const auto begin = file.begin() + static_cast<std::ptrdiff_t>(entry.offset);
    std::vector<unsigned char> bytes(begin, begin + static_cast<std::ptrdiff_t>(entry.size));
    // XOR with the same mask undoes itself, so applying this to unmasked bytes masks them again.
    // The entry must lie inside the file, as entries from readPackedImage do.
    for (unsigned char& byte : bytes) byte ^= archive::kByteMask;
    return bytes;
}

}  // namespace tavik::pack
