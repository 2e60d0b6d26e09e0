/*
 * Builds and parses the three-level Windows resource tree (type, name, language) as the bytes of
 * one section. buildResourceSection keeps the last resource of each type/name/language slot, sorts
 * them, groups them, and hands them to SectionWriter. SectionWriter first reserves every
 * directory, string and data entry in layOut, and its later writes depend on the offsets recorded
 * there. SectionReader walks the tree recursively from offset 0, carrying the type and name down
 * to each language leaf. It rejects any offset that leaves the section and any directory reached
 * twice. replaceTypes merges a template's resources with new ones by whole type.
 */
#include "tools/pack/ResourceSection.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "tools/pack/LittleEndian.h"

namespace tavik::pack::rsrc {
namespace {

// Set in an entry's key when the key is a string offset, and in its target when the target is a
// further directory.
constexpr std::uint32_t kHighBit = 0x80000000u;
constexpr std::size_t kDirectorySize = 16;
constexpr std::size_t kEntrySize = 8;
constexpr std::size_t kDataEntrySize = 16;

// A directory with n entries; 3 entries take 16 + 24 = 40 bytes.
std::size_t directorySize(std::size_t entries) { return kDirectorySize + kEntrySize * entries; }

// Windows looks names up by binary search, so the order is part of the format.
bool keyLess(const ResourceKey& a, const ResourceKey& b) {
    // Index 1 is the u16string alternative; keys of the same kind compare by value, ids
    // numerically and strings by UTF-16 code units.
    if (a.index() != b.index()) return a.index() == 1;  // names first
    return a < b;
}

// Type, then name, then language, ascending; grouped() relies on this putting equal keys next to
// each other.
bool resourceLess(const Resource& a, const Resource& b) {
    if (a.type != b.type) return keyLess(a.type, b.type);
    if (a.name != b.name) return keyLess(a.name, b.name);
    return a.language < b.language;
}

bool sameSlot(const Resource& a, const Resource& b) {
    return a.type == b.type && a.name == b.name && a.language == b.language;
}

// Pointers into the sorted vector, which must outlive the groups and the SectionWriter that reads
// them.
struct NameGroup {
    const ResourceKey* name;
    std::vector<const Resource*> languages;
};
struct TypeGroup {
    const ResourceKey* type;
    std::vector<NameGroup> names;
};

std::vector<TypeGroup> grouped(const std::vector<Resource>& sorted) {
    std::vector<TypeGroup> types;
    for (const Resource& resource : sorted) {
        // A new group starts whenever the key changes, so a key's resources gather in one group
        // only when the input is sorted.
        if (types.empty() || *types.back().type != resource.type) types.push_back({&resource.type, {}});
        auto& names = types.back().names;
        if (names.empty() || *names.back().name != resource.name) names.push_back({&resource.name, {}});
        names.back().languages.push_back(&resource);
    }
    return types;
}

class SectionWriter {
public:
    SectionWriter(const std::vector<TypeGroup>& types, std::uint32_t sectionRva) : types_(types), rva_(sectionRva) {}

    // writeDirectories and writeStrings use the offsets layOut records, and writeData uses the
    // order writeDirectories records.
    std::vector<unsigned char> write() {
        layOut();
        writeDirectories();
        writeStrings();
        writeData();
        return std::move(out_);
    }

private:
    // Offsets are reserved in the order writeDirectories visits them: root, every type directory,
    // every nameDirectories_ entry, strings, then data entries aligned to 4, with the data
    // appended past out_'s end later. One type with one name in two languages gives root 0..24,
    // type directory 24..48, name directory 48..80, data entries at 80, and out_ of 112 bytes.
    void layOut() {
        std::size_t at = directorySize(types_.size());
        for (const TypeGroup& type : types_) {
            typeDirectories_.push_back(at);
            at += directorySize(type.names.size());
        }
        for (const TypeGroup& type : types_) {
            for (const NameGroup& name : type.names) {
                nameDirectories_.push_back(at);
                at += directorySize(name.languages.size());
            }
        }
        for (const TypeGroup& type : types_) {
            noteString(*type.type, at);
            for (const NameGroup& name : type.names) noteString(*name.name, at);
        }
        at = (at + 3) / 4 * 4;
        dataEntries_ = at;
        for (const TypeGroup& type : types_)
            for (const NameGroup& name : type.names) at += kDataEntrySize * name.languages.size();
        out_.assign(at, 0);
    }

    // Ids take no space; a string used by several keys is stored once and shared, taking a 2-byte
    // length plus 2 bytes per unit, with no terminator.
    void noteString(const ResourceKey& key, std::size_t& at) {
        const auto* text = std::get_if<std::u16string>(&key);
        if (text == nullptr || strings_.count(*text) != 0) return;
        strings_[*text] = at;
        stringOrder_.push_back(*text);
        at += 2 + 2 * text->size();
    }

    // Ids go in as they are; a string key becomes the high bit plus the offset layOut gave its
    // text.
    std::uint32_t keyField(const ResourceKey& key) const {
        if (const auto* id = std::get_if<std::uint16_t>(&key)) return *id;
        return kHighBit | static_cast<std::uint32_t>(strings_.at(std::get<std::u16string>(key)));
    }

    // Only the named and id counts at offsets 12 and 14 are written, and the other header fields
    // stay zero from out_.assign; the counts match the entries' order only because names sort
    // ahead of ids.
    void directory(std::size_t at, const std::vector<const ResourceKey*>& keys) {
        const auto named =
            std::count_if(keys.begin(), keys.end(), [](const ResourceKey* k) { return k->index() == 1; });
        le::write16(out_, at + 12, static_cast<std::uint32_t>(named));
        le::write16(out_, at + 14, static_cast<std::uint32_t>(keys.size() - static_cast<std::size_t>(named)));
    }

    void entry(std::size_t directoryAt, std::size_t index, std::uint32_t key, std::uint32_t target) {
        const std::size_t at = directoryAt + kDirectorySize + kEntrySize * index;
        le::write32(out_, at, key);
        le::write32(out_, at + 4, target);
    }

    void writeDirectories() {
        std::vector<const ResourceKey*> typeKeys;
        for (const TypeGroup& type : types_) typeKeys.push_back(type.type);
        directory(0, typeKeys);
        std::size_t nameIndex = 0;
        std::size_t dataIndex = 0;
        for (std::size_t t = 0; t < types_.size(); ++t) {
            const TypeGroup& type = types_[t];
            // Type and name entries point at subdirectories and carry the high bit; language
            // entries point at data entries without it, which is what the reader checks.
            entry(0, t, keyField(*type.type), kHighBit | static_cast<std::uint32_t>(typeDirectories_[t]));
            std::vector<const ResourceKey*> nameKeys;
            for (const NameGroup& name : type.names) nameKeys.push_back(name.name);
            directory(typeDirectories_[t], nameKeys);
            // nameIndex and dataIndex run across all types, in the same nested order layOut used
            // to fill nameDirectories_ and reserve data entries.
            for (std::size_t n = 0; n < type.names.size(); ++n, ++nameIndex) {
                const NameGroup& name = type.names[n];
                const std::size_t nameAt = nameDirectories_[nameIndex];
                entry(typeDirectories_[t], n, keyField(*name.name), kHighBit | static_cast<std::uint32_t>(nameAt));
                // Language keys are always ids, so only the id count is set and directory() is not
                // needed.
                le::write16(out_, nameAt + 14, static_cast<std::uint32_t>(name.languages.size()));
                for (std::size_t l = 0; l < name.languages.size(); ++l, ++dataIndex) {
                    entry(nameAt, l, name.languages[l]->language,
                          static_cast<std::uint32_t>(dataEntries_ + kDataEntrySize * dataIndex));
                    // Records the order in which data entries were assigned, so writeData fills
                    // entry i with resource i.
                    resourcesInOrder_.push_back(name.languages[l]);
                }
            }
        }
    }

    void writeStrings() {
        for (const std::u16string& text : stringOrder_) {
            const std::size_t at = strings_.at(text);
            le::write16(out_, at, static_cast<std::uint32_t>(text.size()));
            for (std::size_t i = 0; i < text.size(); ++i) le::write16(out_, at + 2 + 2 * i, text[i]);
        }
    }

    void writeData() {
        for (std::size_t i = 0; i < resourcesInOrder_.size(); ++i) {
            const Resource& resource = *resourcesInOrder_[i];
            // Each blob is placed at an 8-byte boundary, and its data entry holds an RVA: section
            // RVA 0x6000 with offset 0x70 gives 0x6070. The entry's last four bytes stay zero.
            le::padTo(out_, 8);
            const std::size_t entryAt = dataEntries_ + kDataEntrySize * i;
            le::write32(out_, entryAt, rva_ + static_cast<std::uint32_t>(out_.size()));
            le::write32(out_, entryAt + 4, static_cast<std::uint32_t>(resource.data.size()));
            le::write32(out_, entryAt + 8, resource.codePage);
            out_.insert(out_.end(), resource.data.begin(), resource.data.end());
        }
    }

    // Held by reference; the groups must outlive the writer.
    const std::vector<TypeGroup>& types_;
    std::uint32_t rva_;
    std::vector<std::size_t> typeDirectories_;
    std::vector<std::size_t> nameDirectories_;
    // Offset of each distinct string; stringOrder_ keeps first-seen order for writing.
    std::map<std::u16string, std::size_t> strings_;
    std::vector<std::u16string> stringOrder_;
    std::size_t dataEntries_ = 0;
    std::vector<const Resource*> resourcesInOrder_;
    std::vector<unsigned char> out_;
};

class SectionReader {
public:
    SectionReader(const std::vector<unsigned char>& section, std::uint32_t sectionRva)
        : bytes_(section), rva_(sectionRva) {}

    std::optional<std::string> read(std::vector<Resource>& into) {
        Resource resource;
        return readLevel(0, 0, resource, into);
    }

private:
    // Compares against the remaining size instead of adding, so a huge `count` cannot wrap.
    bool fits(std::size_t at, std::size_t count) const { return at <= bytes_.size() && count <= bytes_.size() - at; }

    // Type, name, then language: each level's entries lead to the next, the last to a data entry.
    std::optional<std::string> readLevel(std::size_t at, int level, Resource& resource, std::vector<Resource>& into) {
        if (!fits(at, kDirectorySize)) return std::string("resource directory outside the section");
        // Entering each directory only once stops a cycle of entries from recursing forever; a
        // directory shared by two entries is rejected as well.
        if (!visited_.insert(at).second) return std::string("resource directory reached twice");
        const std::size_t count = std::size_t{le::read16(bytes_, at + 12)} + le::read16(bytes_, at + 14);
        if (!fits(at, directorySize(count))) return std::string("resource directory entries outside the section");
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t entryAt = at + kDirectorySize + kEntrySize * i;
            const std::uint32_t key = le::read32(bytes_, entryAt);
            const std::uint32_t target = le::read32(bytes_, entryAt + 4);
            const bool leaf = level == 2;
            // Levels 0 and 1 must point at directories (high bit set) and level 2 at data entries
            // (high bit clear), so the tree is exactly type, name, language.
            if (leaf == ((target & kHighBit) != 0))
                return std::string("resource directory deeper or shallower than three levels");
            if (level == 2) {
                // `resource` already carries the type and name from the levels above, and readData
                // copies it into `into` for each leaf.
                resource.language = static_cast<std::uint16_t>(key);
                if (auto problem = readData(target, resource, into)) return problem;
                continue;
            }
            auto name = keyAt(key);
            if (!name) return std::string("resource name outside the section");
            (level == 0 ? resource.type : resource.name) = std::move(*name);
            if (auto problem = readLevel(target & ~kHighBit, level + 1, resource, into)) return problem;
        }
        return std::nullopt;
    }

    // A clear high bit means the low 16 bits are an id; otherwise the rest is the offset of a
    // length-prefixed UTF-16 string.
    std::optional<ResourceKey> keyAt(std::uint32_t field) const {
        if ((field & kHighBit) == 0) return ResourceKey(static_cast<std::uint16_t>(field));
        const std::size_t at = field & ~kHighBit;
        if (!fits(at, 2)) return std::nullopt;
        const std::size_t length = le::read16(bytes_, at);
        if (!fits(at + 2, 2 * length)) return std::nullopt;
        std::u16string text;
        for (std::size_t i = 0; i < length; ++i)
            text.push_back(static_cast<char16_t>(le::read16(bytes_, at + 2 + 2 * i)));
        return ResourceKey(std::move(text));
    }

    std::optional<std::string> readData(std::size_t entryAt, Resource& resource, std::vector<Resource>& into) {
        if (!fits(entryAt, kDataEntrySize)) return std::string("resource data entry outside the section");
        const std::uint32_t dataRva = le::read32(bytes_, entryAt);
        const std::uint32_t size = le::read32(bytes_, entryAt + 4);
        // rva_ is the RVA of byte 0 of `bytes_`, so data lying before it or running past the end
        // is rejected.
        if (dataRva < rva_ || !fits(dataRva - rva_, size)) return std::string("resource data outside the section");
        const auto start = bytes_.begin() + static_cast<std::ptrdiff_t>(dataRva - rva_);
        resource.data.assign(start, start + size);
        resource.codePage = le::read32(bytes_, entryAt + 8);
        into.push_back(resource);
        return std::nullopt;
    }

    const std::vector<unsigned char>& bytes_;
    std::uint32_t rva_;
    // Directory offsets already entered, shared across the whole walk.
    std::set<std::size_t> visited_;
};

}  // namespace

Expected<std::vector<Resource>, std::string> readResourceSection(const std::vector<unsigned char>& section,
                                                                 std::uint32_t sectionRva) {
    std::vector<Resource> resources;
    // The first problem ends the read, and any resources gathered so far are dropped.
    if (auto problem = SectionReader(section, sectionRva).read(resources)) return *problem;
    return resources;
}

// Replaces by whole type: if `added` has any resource of a type T, every kept resource of type T
// goes, even under names `added` lacks.
std::vector<Resource> replaceTypes(std::vector<Resource> kept, std::vector<Resource> added) {
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [&](const Resource& old) {
                                  return std::any_of(added.begin(), added.end(),
                                                     [&](const Resource& fresh) { return fresh.type == old.type; });
                              }),
               kept.end());
    kept.insert(kept.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    return kept;
}

std::vector<unsigned char> buildResourceSection(std::vector<Resource> resources, std::uint32_t sectionRva) {
    std::vector<Resource> unique;
    // Walking backwards and keeping the first of each slot seen keeps its last occurrence, so a
    // later resource with the same type, name and language wins.
    for (auto it = resources.rbegin(); it != resources.rend(); ++it) {
        const bool later =
            std::any_of(unique.begin(), unique.end(), [&](const Resource& r) { return sameSlot(r, *it); });
        if (!later) unique.push_back(std::move(*it));
    }
    // Sorting brings equal types and names together for grouped() and gives the order Windows
    // searches.
    std::sort(unique.begin(), unique.end(), resourceLess);
    // `unique` outlives the groups and the writer, which point into it.
    return SectionWriter(grouped(unique), sectionRva).write();
}

}  // namespace tavik::pack::rsrc
