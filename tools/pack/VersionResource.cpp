/*
 * Builds the bytes of a Windows version resource and parses dotted version numbers for it. A Block
 * writes one node of the resource tree: a header whose length fields are filled in later, then an
 * optional value, then child nodes, each padded to four bytes. versionResource nests the fixed
 * numbers, the string table and the translation list under the VS_VERSION_INFO root. Because a
 * block's total length is set only when its bytes are taken, a child must be complete before it is
 * added to its parent.
 */
#include "tools/pack/VersionResource.h"

#include <charconv>

#include "tools/pack/LittleEndian.h"

namespace tavik::pack {
namespace {

constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr std::uint32_t kFixedInfoStructVersion = 0x00010000;
// Written as the flags mask field; the flags field after it is always 0.
constexpr std::uint32_t kFlagsMask = 0x3F;
constexpr std::uint32_t kWindowsNt32 = 0x00040004;  // VOS_NT_WINDOWS32
constexpr std::uint32_t kApplication = 1;           // VFT_APP
// US English, Unicode: the string table's name and the translation it announces.
constexpr char16_t kStringTableName[] = u"040904B0";
// Written little-endian as 09 04 B0 04: the language 0x0409 first, then the code page 0x04B0, the
// same pair the table name spells as 040904B0.
constexpr std::uint32_t kTranslation = 0x04B00409;

enum class ValueType : std::uint16_t { Binary = 0, Text = 1 };

// Every block: its length, its value's length, the type, the key, then the
// value and the child blocks, each on a 32-bit boundary.
class Block {
public:
    // The length (offset 0) and value length (offset 2) start as 0 and are patched later. The key
    // is followed by a zero unit, and padding brings the value to a 32-bit boundary.
    Block(std::u16string_view key, ValueType type) {
        le::append16(bytes_, 0);
        le::append16(bytes_, 0);
        le::append16(bytes_, static_cast<std::uint16_t>(type));
        le::appendText(bytes_, std::u16string(key));
        le::append16(bytes_, 0);
        le::padTo(bytes_, 4);
    }

    // The value length is counted in bytes. The value must be set before any child, since it is
    // appended where the bytes currently end.
    Block& binaryValue(const std::vector<unsigned char>& value) {
        le::write16(bytes_, 2, static_cast<std::uint32_t>(value.size()));
        bytes_.insert(bytes_.end(), value.begin(), value.end());
        return *this;
    }

    // Text values count their length in characters, terminator included.
    Block& textValue(const std::u16string& value) {
        // "1.0" gives a value length of 4, the three characters plus the terminator.
        le::write16(bytes_, 2, static_cast<std::uint32_t>(value.size() + 1));
        le::appendText(bytes_, value);
        le::append16(bytes_, 0);
        return *this;
    }

    Block& child(const Block& block) {
        // Padding goes before each child, so a block ends at its last byte and its length never
        // counts trailing padding.
        le::padTo(bytes_, 4);
        const auto bytes = block.bytes();
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return *this;
    }

    std::vector<unsigned char> bytes() const {
        std::vector<unsigned char> out = bytes_;
        // The length is computed here rather than stored, so it covers every value and child
        // appended before the call.
        le::write16(out, 0, static_cast<std::uint32_t>(out.size()));
        return out;
    }

private:
    std::vector<unsigned char> bytes_;
};

std::uint32_t high(const VersionNumber& v) { return std::uint32_t{v[0]} << 16 | v[1]; }
std::uint32_t low(const VersionNumber& v) { return std::uint32_t{v[2]} << 16 | v[3]; }

// Thirteen 32-bit fields, 52 bytes: signature, structure version, file and product versions, flags
// mask, flags, operating system, file type, then zero subtype and date.
std::vector<unsigned char> fixedInfo(const VersionInfo& info) {
    std::vector<unsigned char> out;
    for (const std::uint32_t field :
         {kFixedInfoSignature, kFixedInfoStructVersion, high(info.fileVersion), low(info.fileVersion),
          high(info.productVersion), low(info.productVersion), kFlagsMask, 0u, kWindowsNt32, kApplication, 0u, 0u, 0u})
        le::append32(out, field);
    return out;
}

}  // namespace

std::optional<VersionNumber> parseVersionNumber(std::string_view text) {
    VersionNumber number{};
    std::size_t part = 0;
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    for (;;) {
        // Requiring a digit first rejects empty parts such as "", "1." and "1..2". Reaching this
        // check with four parts already read rejects a fifth, as in "1.2.3.4.5".
        if (part == number.size() || at == end || *at < '0' || *at > '9') return std::nullopt;
        const auto [next, error] = std::from_chars(at, end, number[part]);
        // from_chars fails for a part above 65535, such as "70000". Parts that are not given stay
        // 0 from the value-initialised array.
        if (error != std::errc()) return std::nullopt;
        ++part;
        if (next == end) return number;
        if (*next != '.') return std::nullopt;
        at = next + 1;
    }
}

std::vector<unsigned char> versionResource(const VersionInfo& info) {
    Block table(kStringTableName, ValueType::Text);
    // Strings are written in the order given; duplicate keys are not merged.
    for (const auto& [key, value] : info.strings) table.child(Block(key, ValueType::Text).textValue(value));
    std::vector<unsigned char> translation;
    le::append32(translation, kTranslation);
    // The root's value is the binary fixed-info block; StringFileInfo and VarFileInfo carry no
    // value and only group their children.
    Block root(u"VS_VERSION_INFO", ValueType::Binary);
    root.binaryValue(fixedInfo(info))
        .child(Block(u"StringFileInfo", ValueType::Text).child(table))
        .child(Block(u"VarFileInfo", ValueType::Text)
                   .child(Block(u"Translation", ValueType::Binary).binaryValue(translation)));
    return root.bytes();
}

}  // namespace tavik::pack
