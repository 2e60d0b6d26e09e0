/*
 * Rebuilds a PE image so that all its resources sit in one section placed last, both by address
 * and in the file. withResources parses the headers into a Layout and reads the template's
 * resource tree. It then cuts the copy at the payload offset and picks a header slot: either it
 * reuses a trailing .rsrc section, whose data it drops, or it claims the zeroed slot after the
 * section table. Finally it appends the rebuilt section and patches that header and the optional
 * header. The steps must run in this order: resourceHeaderSlot shortens the image and the section
 * list that appendResourceSection then reads to place the new section.
 */
#include "tools/pack/ResourceImage.h"

#include <algorithm>
#include <optional>

#include "launcher/core/BlockLocation.h"
#include "tools/pack/LittleEndian.h"
#include "tools/pack/PeFormat.h"

namespace tavik::pack {
namespace {

using peformat::kResourceDirectory;
constexpr std::uint32_t kResourceSectionFlags = 0x40000040;  // initialised data, readable
// This name is compared with the last section's header to decide whether it holds resources alone,
// and it is written into whichever header the resource section takes; it fills all eight bytes,
// zero padded.
constexpr char kSectionName[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};

// Offsets inside the optional header that PE32 and PE32+ share.
constexpr std::size_t kInitializedDataField = 8;
// Both alignments feed alignUp, which divides by them; layoutOf accepts only powers of two, so
// zero never reaches it.
constexpr std::size_t kSectionAlignmentField = 32;
constexpr std::size_t kFileAlignmentField = 36;
// SizeOfImage is rewritten from the new section's end, SizeOfHeaders bounds where another section
// header may go, and CheckSum is cleared.
constexpr std::size_t kImageSizeField = 56;
constexpr std::size_t kHeadersSizeField = 60;
constexpr std::size_t kCheckSumField = 64;

// One section header's fields as read from the image; `header` lets the last one be reused or have
// its name compared.
struct Section {
    std::size_t header;  // file offset of its header
    std::uint32_t virtualSize;
    std::uint32_t virtualAddress;
    std::uint32_t rawSize;
    std::uint32_t rawOffset;

    // Uses the larger of VirtualSize and SizeOfRawData, so a section with VirtualSize 0 still
    // covers its raw data; it is 64-bit so a VirtualAddress near 4 GiB cannot wrap. VA 0x3000,
    // VirtualSize 0x80 and raw size 0x200 end at 0x3200.
    std::uint64_t virtualEnd() const { return std::uint64_t{virtualAddress} + std::max(virtualSize, rawSize); }
    bool holds(std::uint32_t rva) const { return rva >= virtualAddress && rva < virtualEnd(); }
};

// Parsed once by layoutOf; sectionTableEnd is the file offset just past the last section header,
// where an added header would go.
struct Layout {
    std::size_t optionalHeader;
    std::size_t directories;  // the data directory array
    std::uint32_t directoryCount;
    std::uint32_t sectionAlignment;
    std::uint32_t fileAlignment;
    std::vector<Section> sections;
    std::size_t sectionTableEnd;
};

// Rounds up to a multiple of alignment: alignUp(0x1234, 0x1000) = 0x2000, and alignUp(0x2000,
// 0x1000) stays 0x2000.
std::uint64_t alignUp(std::uint64_t value, std::uint32_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

bool isPowerOfTwo(std::uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

// payloadOffset() has accepted the image: the headers and the section table lie inside it.
Expected<Layout, std::string> layoutOf(const std::vector<unsigned char>& image) {
    // e_lfanew gives the PE signature's offset; the optional header size from the file header
    // decides where the section table starts.
    const std::size_t pe = le::read32(image, static_cast<std::size_t>(pe::kPeOffsetField));
    const std::size_t optionalSize = le::read16(image, pe + pe::kOptionalHeaderSizeField);
    Layout layout{};
    layout.optionalHeader = pe + pe::kSectionTableOffset;
    const std::size_t tableStart = layout.optionalHeader + optionalSize;
    // The optional header's first two bytes, its magic, select where the data directories start; a
    // header shorter than two bytes passes 0 and so counts as unknown.
    const std::size_t directories =
        peformat::directoriesOffset(optionalSize >= 2 ? le::read16(image, layout.optionalHeader) : 0);
    if (directories == 0) return std::string("unknown optional header (neither PE32 nor PE32+)");
    // NumberOfRvaAndSizes is the four bytes right before the directory array.
    const std::size_t countField = directories - 4;
    if (optionalSize < countField + 4) return std::string("optional header too short for its data directories");
    layout.directoryCount = le::read32(image, layout.optionalHeader + countField);
    layout.directories = layout.optionalHeader + countField + 4;
    // The resource entry must be among the counted ones and the whole counted array must end
    // before the section table, so every directoryEntry read or write stays inside the optional
    // header.
    if (layout.directoryCount <= kResourceDirectory || layout.directories + 8 * layout.directoryCount > tableStart)
        return std::string("optional header has no resource directory entry");
    layout.sectionAlignment = le::read32(image, layout.optionalHeader + kSectionAlignmentField);
    layout.fileAlignment = le::read32(image, layout.optionalHeader + kFileAlignmentField);
    if (!isPowerOfTwo(layout.sectionAlignment) || !isPowerOfTwo(layout.fileAlignment))
        return std::string("section or file alignment is no power of two");
    // VirtualSize is read from offset 8 and VirtualAddress from offset 12 of each header.
    const std::size_t count = le::read16(image, pe + pe::kSectionCountField);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t header = tableStart + pe::kSectionHeaderSize * i;
        layout.sections.push_back({header, le::read32(image, header + 8), le::read32(image, header + 12),
                                   le::read32(image, header + pe::kRawDataSizeField),
                                   le::read32(image, header + pe::kRawDataOffsetField)});
    }
    layout.sectionTableEnd = tableStart + pe::kSectionHeaderSize * count;
    return layout;
}

// Each data directory entry is 8 bytes: RVA, then size.
std::size_t directoryEntry(const Layout& layout, std::size_t index) { return layout.directories + 8 * index; }

// Where a new header fits: before SizeOfHeaders and the first section's data, over zeros only.
bool hasRoomForHeader(const std::vector<unsigned char>& image, const Layout& layout) {
    // The added header must end before SizeOfHeaders and before any section's raw data; sections
    // without raw data are ignored, since their PointerToRawData places nothing.
    std::uint64_t limit = le::read32(image, layout.optionalHeader + kHeadersSizeField);
    for (const Section& section : layout.sections)
        if (section.rawSize != 0) limit = std::min<std::uint64_t>(limit, section.rawOffset);
    const std::size_t end = layout.sectionTableEnd + pe::kSectionHeaderSize;
    if (end > limit || end > image.size()) return false;
    // Every byte of the slot must already be zero, so nothing already stored after the table is
    // overwritten.
    return std::all_of(image.begin() + static_cast<std::ptrdiff_t>(layout.sectionTableEnd),
                       image.begin() + static_cast<std::ptrdiff_t>(end), [](unsigned char b) { return b == 0; });
}

Expected<std::vector<rsrc::Resource>, std::string> templateResources(const std::vector<unsigned char>& image,
                                                                     const Layout& layout) {
    const std::size_t entry = directoryEntry(layout, kResourceDirectory);
    const std::uint32_t rva = le::read32(image, entry);
    // An RVA or size of zero means the template carries no resources, which is not an error.
    if (rva == 0 || le::read32(image, entry + 4) == 0) return std::vector<rsrc::Resource>{};
    const auto section =
        std::find_if(layout.sections.begin(), layout.sections.end(), [&](const Section& s) { return s.holds(rva); });
    if (section == layout.sections.end()) return std::string("resource directory lies in no section");
    if (std::uint64_t{section->rawOffset} + section->rawSize > image.size())
        return std::string("resource section runs past the end of the image");
    // Windows reads the directory where it points, which need not be the section's start.
    const std::uint32_t skip = rva - section->virtualAddress;
    // A directory in the virtual tail past the raw data has no bytes in the file to read.
    if (skip >= section->rawSize) return std::string("resource directory lies beyond its section's data");
    const auto start = image.begin() + std::ptrdiff_t{section->rawOffset} + skip;
    // Bytes are copied from the directory to the end of the raw data, with the directory's RVA as
    // their base. With VA 0x5000, the directory at 0x5100 and PointerToRawData 0x3000, copying
    // starts at file offset 0x3100, and data at RVA 0x5200 is found at index 0x100.
    const std::vector<unsigned char> bytes(start, start + (section->rawSize - skip));
    auto resources = rsrc::readResourceSection(bytes, rva);
    if (!resources) return "template resources: " + resources.error();
    return resources;
}

// Where the rebuilt section goes: virtualSize is its unpadded length, and rawSize is that length
// rounded up to the file alignment.
struct PlacedSection {
    std::uint32_t virtualSize;
    std::uint32_t rva;
    std::uint32_t rawSize;
    std::uint32_t rawOffset;
};

// The header the resource section takes: the last one when it holds the
// template's resources alone (its data dropped from the image), else a new
// one after the table. `initializedData` loses what the dropped data counted.
Expected<std::size_t, std::string> resourceHeaderSlot(std::vector<unsigned char>& image, Layout& layout,
                                                      std::uint32_t& initializedData) {
    // Copied, because the branch below pops it from layout.sections.
    const Section last = layout.sections.back();
    const std::uint32_t resourceRva = le::read32(image, directoryEntry(layout, kResourceDirectory));
    // Only a section of resources alone can go: any other holds more than they.
    const bool resourcesAlone = resourceRva == last.virtualAddress && last.rawSize != 0 &&
                                std::equal(std::begin(kSectionName), std::end(kSectionName),
                                           image.begin() + static_cast<std::ptrdiff_t>(last.header));
    // Dropping the section cuts the image at its raw data, so its bytes and anything after them
    // are gone, and its header is reused with the section count unchanged; the subtraction is
    // clamped so SizeOfInitializedData cannot wrap below zero.
    if (resourcesAlone) {
        initializedData -= std::min(initializedData, last.rawSize);
        image.resize(last.rawOffset);
        layout.sections.pop_back();
        return last.header;
    }
    // Otherwise a header is added after the table, which needs a zeroed slot and a count below the
    // 16-bit field's limit; the count is raised here, while the header itself is filled later by
    // writeSectionHeader.
    if (!hasRoomForHeader(image, layout))
        return std::string("no room for another section header before the first section's data");
    if (layout.sections.size() >= 0xFFFF) return std::string("too many sections for another one");
    const std::size_t countField =
        le::read32(image, static_cast<std::size_t>(pe::kPeOffsetField)) + pe::kSectionCountField;
    le::write16(image, countField, static_cast<std::uint32_t>(layout.sections.size() + 1));
    return layout.sectionTableEnd;
}

// The section after every other, in address and in the file.
Expected<PlacedSection, std::string> appendResourceSection(std::vector<unsigned char>& image, const Layout& layout,
                                                           std::vector<rsrc::Resource> resources) {
    // The section goes above the highest end of the remaining sections; taking the maximum with 1
    // keeps its RVA nonzero when none remain, since templateResources reads an RVA of 0 as no
    // resources.
    std::uint64_t virtualEnd = 0;
    for (const Section& section : layout.sections) virtualEnd = std::max(virtualEnd, section.virtualEnd());
    const std::uint64_t rva = alignUp(std::max<std::uint64_t>(virtualEnd, 1), layout.sectionAlignment);
    // Raw data starts at the image's end rounded up to the file alignment; by now the image has
    // been cut at the payload offset or at the dropped section's data.
    const std::uint64_t rawOffset = alignUp(image.size(), layout.fileAlignment);
    // Built for this RVA because its data entries hold RVAs, not file offsets.
    std::vector<unsigned char> section =
        rsrc::buildResourceSection(std::move(resources), static_cast<std::uint32_t>(rva));
    const std::uint64_t rawSize = alignUp(section.size(), layout.fileAlignment);
    // Checked in 64 bits before narrowing: the aligned virtual end and the raw end must both fit
    // the 32-bit header fields.
    if (alignUp(rva + section.size(), layout.sectionAlignment) > UINT32_MAX || rawOffset + rawSize > UINT32_MAX)
        return std::string("resources make the image too large");
    const PlacedSection placed{static_cast<std::uint32_t>(section.size()), static_cast<std::uint32_t>(rva),
                               static_cast<std::uint32_t>(rawSize), static_cast<std::uint32_t>(rawOffset)};
    // Zero padding brings the section up to its raw size and the image up to rawOffset; the
    // section is then appended, so its raw data ends the image.
    section.resize(placed.rawSize, 0);
    image.resize(placed.rawOffset, 0);
    image.insert(image.end(), section.begin(), section.end());
    return placed;
}

void writeSectionHeader(std::vector<unsigned char>& image, std::size_t header, const PlacedSection& placed) {
    // The whole header is zeroed first, so a reused header keeps none of its old fields, such as
    // relocation or line-number pointers.
    std::fill(image.begin() + static_cast<std::ptrdiff_t>(header),
              image.begin() + static_cast<std::ptrdiff_t>(header + pe::kSectionHeaderSize), 0);
    std::copy(std::begin(kSectionName), std::end(kSectionName), image.begin() + static_cast<std::ptrdiff_t>(header));
    le::write32(image, header + 8, placed.virtualSize);
    le::write32(image, header + 12, placed.rva);
    le::write32(image, header + pe::kRawDataSizeField, placed.rawSize);
    le::write32(image, header + pe::kRawDataOffsetField, placed.rawOffset);
    // Characteristics sit at offset 36.
    le::write32(image, header + 36, kResourceSectionFlags);
}

void writeOptionalHeader(std::vector<unsigned char>& image, const Layout& layout, const PlacedSection& placed,
                         std::uint32_t initializedData) {
    // What remains of the initialised data, plus the new raw size.
    le::write32(image, layout.optionalHeader + kInitializedDataField, initializedData + placed.rawSize);
    // SizeOfImage can follow the new section's end because that section lies above every other.
    le::write32(
        image, layout.optionalHeader + kImageSizeField,
        static_cast<std::uint32_t>(alignUp(std::uint64_t{placed.rva} + placed.virtualSize, layout.sectionAlignment)));
    le::write32(image, layout.optionalHeader + kCheckSumField, 0);
    // The resource data directory points at the rebuilt section's start and gives its unpadded
    // length.
    le::write32(image, directoryEntry(layout, kResourceDirectory), placed.rva);
    le::write32(image, directoryEntry(layout, kResourceDirectory) + 4, placed.virtualSize);
}

}  // namespace

Expected<std::vector<unsigned char>, std::string> withResources(const std::vector<unsigned char>& templateImage,
                                                                std::uint64_t payloadOffset,
                                                                std::vector<rsrc::Resource> added) {
    // Layout and resources are read from the full template, before the copy is cut at
    // payloadOffset.
    auto laidOut = layoutOf(templateImage);
    if (!laidOut) return laidOut.error();
    Layout& layout = laidOut.value();
    auto kept = templateResources(templateImage, layout);
    if (!kept) return kept.error();

    std::vector<unsigned char> image(templateImage.begin(),
                                     templateImage.begin() + static_cast<std::ptrdiff_t>(payloadOffset));
    // Read before resourceHeaderSlot, so the dropped section's share can be taken off.
    std::uint32_t initializedData = le::read32(image, layout.optionalHeader + kInitializedDataField);
    const auto header = resourceHeaderSlot(image, layout, initializedData);
    if (!header) return header.error();
    // replaceTypes drops every kept resource of a type that `added` also has, then appends
    // `added`.
    const auto placed =
        appendResourceSection(image, layout, rsrc::replaceTypes(std::move(kept.value()), std::move(added)));
    if (!placed) return placed.error();
    writeSectionHeader(image, header.value(), placed.value());
    writeOptionalHeader(image, layout, placed.value(), initializedData);
    return image;
}

Expected<std::vector<rsrc::Resource>, std::string> imageResources(const std::vector<unsigned char>& image) {
    const auto layout = layoutOf(image);
    // Without a usable optional header Windows finds no resource directory either.
    if (!layout) return std::vector<rsrc::Resource>{};
    return templateResources(image, layout.value());
}

}  // namespace tavik::pack
