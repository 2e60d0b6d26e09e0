#pragma once
// A hand-made PE image just complete enough for the packer: MZ header with
// e_lfanew, "PE\0\0", file header, an optional header of the stated size
// (zero-filled), section headers and their raw data, then optional trailing
// bytes (an earlier payload, a symbol table, anything).
#include <cstdint>
#include <string>
#include <vector>

namespace tavik::pack::test {

struct FakeSection {
    std::string name;
    std::uint32_t rawOffset;
    std::uint32_t rawSize;
};

struct FakePe {
    std::uint32_t peOffset = 0x80;
    std::uint16_t optionalHeaderSize = 0xF0;
    std::uint16_t machine = 0x8664;  // x64; 0x014C is x86
    std::uint16_t subsystem = 0;     // 2 GUI, 3 console; written when the optional header has room
    // 0x20B (PE32+) or 0x10B (PE32) fills in what the resource writer reads:
    // alignments 0x1000 and 0x200, SizeOfHeaders, SizeOfImage, 16 data
    // directories, zeros up to SizeOfHeaders, and the sections at 0x1000,
    // 0x2000, ... each one page large. 0 leaves the optional header
    // zero-filled.
    std::uint16_t magic = 0;
    std::uint32_t directoryCount = 16;
    std::uint32_t sizeOfHeaders = 0x200;
    std::vector<FakeSection> sections = {{".text", 0x200, 0x200}, {".data", 0x400, 0x100}};
    std::string trailing;

    // Where the packer must cut with the default sections: end of ".data".
    static constexpr std::uint64_t kDefaultPayloadOffset = 0x500;

    std::vector<unsigned char> bytes() const;

private:
    void fillOptionalHeader(std::vector<unsigned char>& image) const;
};

}  // namespace tavik::pack::test
