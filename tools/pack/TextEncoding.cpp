/*
 * Converts text between UTF-8, UTF-16 and Windows-1252, with std::u32string in the middle: every
 * decoder produces it and every encoder starts from it. UTF-8 decoding never fails and puts U+FFFD
 * in place of bad sequences. The UTF-16 and Windows-1252 readers return nothing on input they
 * cannot map, and toWindows1252 reports the first character it cannot encode. One 32-entry table
 * serves both Windows-1252 directions.
 */
#include "tools/pack/TextEncoding.h"

#include <array>
#include <cstdio>

namespace tavik::pack {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Windows-1252 bytes 0x80 to 0x9F; 0 marks the unassigned ones.
constexpr std::array<char32_t, 32> kHighControlRange = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Continuation bytes have the form 10xxxxxx, from 0x80 to 0xBF.
bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::u32string decodeUtf8(std::string_view utf8) {
    std::u32string text;
    // Each input byte yields at most one character, so the input size bounds the result.
    text.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        std::size_t length = 0;
        char32_t value = 0;
        char32_t smallest = 0;  // below this the sequence is an overlong form
        // The lead byte fixes the length and its payload bits. For example 0xE2 gives a length of
        // 3 and a starting value of 0x02.
        if (lead < 0x80) {
            length = 1, value = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, value = lead & 0x1Fu, smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, value = lead & 0x0Fu, smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, value = lead & 0x07u, smallest = 0x10000;
        } else {
            // A stray continuation byte or a lead from 0xF8 to 0xFF becomes one U+FFFD and
            // consumes only itself.
            text.push_back(kReplacement);
            ++i;
            continue;
        }
        std::size_t taken = 1;
        // Stops at the first byte that is not a continuation. Only the bytes taken are consumed,
        // so for E2 41 the truncated E2 becomes U+FFFD and 41 is read again as 'A'.
        while (taken < length && i + taken < utf8.size() &&
               isContinuation(static_cast<unsigned char>(utf8[i + taken]))) {
            value = (value << 6) | (static_cast<unsigned char>(utf8[i + taken]) & 0x3Fu);
            ++taken;
        }
        const bool complete = taken == length;
        // Overlong forms (C0 80 decodes to 0, below 0x80), values above 0x10FFFF (F4 90 80 80
        // gives 0x110000) and surrogate code points all become U+FFFD.
        const bool valid = complete && value >= smallest && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
        text.push_back(valid ? value : kReplacement);
        i += taken;
    }
    return text;
}

std::u16string toUtf16(std::u32string_view text) {
    std::u16string units;
    units.reserve(text.size());
    for (const char32_t c : text) {
        if (c < 0x10000) {
            units.push_back(static_cast<char16_t>(c));
        } else {
            // U+1F600: the offset is 0xF600, whose top 10 bits 0x3D give 0xD83D and whose low 10
            // bits 0x200 give 0xDE00. The input is expected to hold scalar values such as
            // decodeUtf8 produces.
            const char32_t offset = c - 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
        }
    }
    return units;
}

std::optional<char> windows1252Byte(char32_t character) {
    // Below 0x80 and from 0xA0 to 0xFF, Windows-1252 bytes equal the code point. A code point from
    // 0x80 to 0x9F is not taken as itself: only a table entry maps to those bytes.
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) return static_cast<char>(character);
    for (std::size_t i = 0; i < kHighControlRange.size(); ++i) {
        if (kHighControlRange[i] != 0 && kHighControlRange[i] == character) return static_cast<char>(0x80 + i);
    }
    return std::nullopt;
}

Windows1252Text toWindows1252(std::u32string_view text) {
    Windows1252Text result;
    result.bytes.reserve(text.size());
    for (const char32_t c : text) {
        const auto byte = windows1252Byte(c);
        if (!byte) {
            // bytes keeps the characters converted before the failure; callers must check
            // unrepresentable.
            result.unrepresentable = c;
            return result;
        }
        result.bytes.push_back(*byte);
    }
    return result;
}

std::optional<std::u32string> fromWindows1252(std::string_view bytes) {
    std::u32string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        const char32_t character = byte >= 0x80 && byte < 0xA0 ? kHighControlRange[byte - 0x80] : byte;
        // Byte 0 maps to U+0000 and is allowed; only a zero that came from the table marks an
        // unassigned byte.
        if (character == 0 && byte != 0) return std::nullopt;
        text.push_back(character);
    }
    return text;
}

std::optional<std::u32string> fromUtf16(std::u16string_view units) {
    std::u32string text;
    text.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (unit < 0xD800 || unit > 0xDFFF) {
            text.push_back(unit);
            continue;
        }
        // A high surrogate (0xD800 to 0xDBFF) must be followed by a low one (0xDC00 to 0xDFFF); a
        // lone low surrogate or a high one at the end fails. D83D DE00 gives 0x10000 + 0xF400 +
        // 0x200 = 0x1F600.
        const bool paired = unit < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
        if (!paired) return std::nullopt;
        text.push_back(0x10000 + ((char32_t{unit} - 0xD800) << 10) + (char32_t{units[i + 1]} - 0xDC00));
        ++i;
    }
    return text;
}

std::string encodeUtf8(std::u32string_view text) {
    std::string utf8;
    for (const char32_t character : text) {
        if (character < 0x80) {
            utf8.push_back(static_cast<char>(character));
        } else if (character < 0x800) {
            utf8.push_back(static_cast<char>(0xC0 | (character >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (character & 0x3F)));
        } else if (character < 0x10000) {
            // U+20AC encodes as E2 82 AC: 0x20AC >> 12 is 2, (0x20AC >> 6) & 0x3F is 0x02 and
            // 0x20AC & 0x3F is 0x2C.
            utf8.push_back(static_cast<char>(0xE0 | (character >> 12)));
            utf8.push_back(static_cast<char>(0x80 | ((character >> 6) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (character & 0x3F)));
        } else {
            utf8.push_back(static_cast<char>(0xF0 | (character >> 18)));
            utf8.push_back(static_cast<char>(0x80 | ((character >> 12) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | ((character >> 6) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (character & 0x3F)));
        }
    }
    return utf8;
}

std::string describeCharacter(char32_t character) {
    char name[16];
    // %04X pads to at least four digits but grows past them, as in U+1F600; 16 bytes hold any
    // 32-bit value. U+0041 yields "U+0041 (A)".
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(character));
    return std::string(name) + " (" + encodeUtf8(std::u32string(1, character)) + ")";
}

}  // namespace tavik::pack
