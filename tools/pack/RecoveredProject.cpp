/*
 * Rebuilds a readable TOML project from the records of a packed image, aiming for text that the
 * project reader turns back into the same records. A one-shot Recovery first reports header facts
 * that no project can reproduce. It then takes narrow records as readable keys while their ids
 * rise and each fits a key, and writes the rest under [narrow]. It splits wide records into
 * messages, a service description and raw [wide] lines, and turns override sets into [[locale]]
 * tables. Lines gather per section in sections_ and problems in result_, toml() joins them in a
 * fixed order, and a final parse confirms the round trip.
 */
#include "tools/pack/RecoveredProject.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iterator>
#include <map>
#include <optional>
#include <set>

#include "launcher/core/ArchiveNames.h"
#include "tools/pack/DefaultMessages.h"
#include "tools/pack/ProjectFile.h"
#include "tools/pack/ProjectKeys.h"
#include "tools/pack/TextEncoding.h"

namespace tavik::pack {
namespace {

// The launcher positions its file through 32-bit offsets with no high part.
constexpr std::uint64_t kArchiveStartLimit = std::uint64_t{1} << 31;

std::string tomlString(std::u32string_view text) {
    std::string quoted = "\"";
    for (const char32_t c : text) {
        if (c == U'"' || c == U'\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
            quoted += escape;
        } else {
            // Each character is encoded alone, so only the characters above need escapes.
            quoted += encodeUtf8(std::u32string_view(&c, 1));
        }
    }
    return quoted + "\"";
}

// A TOML string that reads back as exactly these narrow bytes; none when no
// string does (a NUL, which the reader refuses, or an unassigned byte).
std::optional<std::string> narrowValue(const std::string& bytes) {
    if (bytes.find('\0') != std::string::npos) return std::nullopt;
    const auto characters = fromWindows1252(bytes);
    if (!characters) return std::nullopt;
    return tomlString(*characters);
}

// The bytes as Latin-1 where Windows-1252 has no character: for showing only.
std::string shownNarrow(const std::string& bytes) {
    // Converts each byte on its own, so a byte that Windows-1252 leaves unassigned becomes the
    // code point with the same number instead of failing the whole text.
    std::u32string characters;
    for (const char c : bytes) {
        const auto mapped = fromWindows1252(std::string(1, c));
        characters += mapped ? *mapped : std::u32string(1, static_cast<unsigned char>(c));
    }
    return tomlString(characters);
}

// Mirrors narrowValue for wide records: a NUL unit, or text that fromUtf16 rejects, gives no
// value.
std::optional<std::string> wideValue(const std::u16string& units) {
    if (units.find(u'\0') != std::u16string::npos) return std::nullopt;
    const auto characters = fromUtf16(units);
    if (!characters) return std::nullopt;
    return tomlString(*characters);
}

// Tries two units first and keeps them only when they decode to one character, a surrogate pair,
// then skips the second. Otherwise it decodes the single unit and uses U+FFFD when that fails, as
// with a lone surrogate. At the last index substr gives one unit, so the extra ++i just ends the
// loop.
std::string shownWide(const std::u16string& units) {
    std::u32string characters;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const auto pair = fromUtf16(units.substr(i, 2));
        const auto single = fromUtf16(units.substr(i, 1));
        if (pair && pair->size() == 1) {
            characters += *pair;
            ++i;
        } else {
            characters += single ? *single : U"\uFFFD";
        }
    }
    return tomlString(characters);
}

// Accepts only text that std::to_string writes back exactly, so "007", "-0" and values outside
// int32 range are refused even where from_chars could read a number.
std::optional<std::int32_t> canonicalInteger(const std::string& text) {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || std::to_string(value) != text) return std::nullopt;
    return value;
}

// Exactly the items the reader joined; none for an empty text, as an empty array gives.
std::vector<std::string> splitAt(const std::string& text, char separator) {
    // Keeps empty items: "a;;b" gives "a", "", "b" and "a;" gives "a", "". The item renderers
    // decide whether such an empty item is allowed.
    std::vector<std::string> items;
    if (text.empty()) return items;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        items.push_back(text.substr(start, at - start));
    items.push_back(text.substr(start));
    return items;
}

// Linear search by record text; returns the first match or nullptr.
template <std::size_t N>
const Choice* choiceWithText(const Choice (&choices)[N], std::string_view text) {
    for (const Choice& choice : choices) {
        if (choice.text == text) return &choice;
    }
    return nullptr;
}

std::string quotedName(std::string_view name) { return "\"" + std::string(name) + "\""; }

// {"1", "2"} becomes "[ 1, 2 ]"; no values gives "[]".
std::string inlineArray(const std::vector<std::string>& values) {
    if (values.empty()) return "[]";
    std::string array = "[ ";
    for (std::size_t i = 0; i < values.size(); ++i) array += (i == 0 ? "" : ", ") + values[i];
    return array + " ]";
}

// Each item is rendered by `render`; none when one of them cannot be.
template <class Render>
std::optional<std::string> arrayOf(const std::string& text, char separator, Render render) {
    std::vector<std::string> values;
    for (const std::string& item : splitAt(text, separator)) {
        auto value = render(item);
        if (!value) return std::nullopt;
        values.push_back(std::move(*value));
    }
    return inlineArray(values);
}

std::optional<std::string> nonEmptyNarrow(const std::string& item) {
    if (item.empty()) return std::nullopt;
    return narrowValue(item);
}

// An item is a kind letter, a required digit, then a path of at least one byte. "D0classes" gives
// { kind = "directory", path = "classes", required = false }. An unknown letter, another digit or
// a path with no narrow value rejects it.
std::optional<std::string> pathEntry(const std::string& item) {
    if (item.size() < 3 || (item[1] != '0' && item[1] != '1')) return std::nullopt;
    const Choice* kind = choiceWithText(kPathKinds, item.substr(0, 1));
    const auto path = narrowValue(item.substr(2));
    if (kind == nullptr || !path) return std::nullopt;
    return "{ kind = " + quotedName(kind->name) + ", path = " + *path +
           ", required = " + (item[1] == '1' ? "true" : "false") + " }";
}

// "Ajre" gives kind "A" with value "jre", and a bare "Y" gives { kind = "Y" }. A bare "A" is
// refused because that kind needs a value.
std::optional<std::string> searchEntry(const std::string& item) {
    if (item.empty()) return std::nullopt;
    const Choice* kind = choiceWithText(kSearchKinds, item.substr(0, 1));
    if (kind == nullptr) return std::nullopt;
    const std::string value = item.substr(1);
    if (value.empty() && searchKindNeedsValue(kind->text)) return std::nullopt;
    if (value.empty()) return "{ kind = " + quotedName(kind->name) + " }";
    const auto text = narrowValue(value);
    if (!text) return std::nullopt;
    return "{ kind = " + quotedName(kind->name) + ", value = " + *text + " }";
}

// The value of a single-record key that the reader turns into `text` again.
std::optional<std::string> readableValue(Form form, const std::string& text) {
    switch (form) {
        case Form::Text:
        case Form::OptionLine: return narrowValue(text);
        case Form::Flag:
            if (text == "1") return std::string("true");
            if (text == "0") return std::string("false");
            return std::nullopt;
        case Form::Integer: {
            const auto number = canonicalInteger(text);
            if (!number) return std::nullopt;
            return text;
        }
        case Form::ExecutableKind: {
            if (const Choice* kind = choiceWithText(kExecutableKinds, text)) return quotedName(kind->name);
            return readableValue(Form::Integer, text);
        }
        case Form::Flavour: {
            const Choice* flavour = choiceWithText(kFlavours, text);
            if (flavour == nullptr) return std::nullopt;
            return quotedName(flavour->name);
        }
        case Form::PathEntries: return arrayOf(text, ';', pathEntry);
        case Form::SemicolonList: return arrayOf(text, ';', nonEmptyNarrow);
        case Form::CommaList: return arrayOf(text, ',', nonEmptyNarrow);
        case Form::SearchSequence: return arrayOf(text, ';', searchEntry);
        // Version options span several records and are handled by takeVersionOptions; wide text is
        // never a narrow record.
        case Form::VersionOptions:
        case Form::WideText: return std::nullopt;
    }
    return std::nullopt;
}

// Skips WideText rules because the service description id belongs to a wide record, which addWide
// handles.
const KeyRule* ruleForNarrowId(std::int32_t id) {
    for (const KeyRule& rule : kKeyRules) {
        if (rule.id == id && rule.form != Form::WideText) return &rule;
    }
    return nullptr;
}

// set::insert reports false on a repeat, and all_of stops there.
template <class Record>
bool idsAreUnique(typename std::vector<Record>::const_iterator begin,
                  typename std::vector<Record>::const_iterator end) {
    std::set<std::int32_t> seen;
    return std::all_of(begin, end, [&](const Record& record) { return seen.insert(record.id).second; });
}

// Compares only id and text.
template <class Record>
bool sameRecord(const Record& a, const Record& b) {
    return a.id == b.id && a.text == b.text;
}

template <class Record>
bool sameRecords(const std::vector<Record>& a, const std::vector<Record>& b) {
    // The four-iterator form makes lists of different lengths unequal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameRecord<Record>);
}

// Holds a reference to the image, which must outlive it. run is meant to be called once, since it
// moves result_ out.
class Recovery {
public:
    explicit Recovery(const PackedImage& image) : image_(image) {}

    RecoveredProject run();

private:
    void problem(std::string text) { result_.problems.push_back(std::move(text)); }
    // Lines keep their push order within a section; toml() decides the order of the sections.
    void line(const std::string& section, std::string text) { sections_[section].push_back(std::move(text)); }

    void checkHeader();
    std::size_t takeReadable(std::size_t at);
    std::size_t takeFiles(std::size_t at);
    std::size_t takeVersionOptions(std::size_t at);
    void addRawNarrow(std::size_t from);
    void addWide();
    void addWideLines(const std::string& section, std::vector<WideRecord>::const_iterator begin,
                      std::vector<WideRecord>::const_iterator end, const std::string& what);
    void addSets();
    std::string toml() const;
    void checkReadsBack();

    const PackedImage& image_;
    RecoveredProject result_;
    std::map<std::string, std::vector<std::string>> sections_;
    // Kept apart from sections_ because every set writes the same [[locale]] header, and the sets
    // must stay in image order.
    std::vector<std::string> localeTables_;
};

// Only records problems; recovery continues whatever it finds.
void Recovery::checkHeader() {
    if (image_.firstField != 1 || image_.secondField != 0 || image_.thirdField != 0)
        problem("the block's unused header fields are " + std::to_string(image_.firstField) + ", " +
                std::to_string(image_.secondField) + ", " + std::to_string(image_.thirdField) +
                "; the packer writes 1, 0, 0");
    for (const std::string& irregularity : image_.irregularities) problem(irregularity);
    for (const std::string& type : image_.resourceTypes) {
        if (type == "version" || type == "icon" || type == "manifest")
            problem("the program carries a " + type + " resource, which --extract does not recover: its project "
                    "would pack without it");
    }
    if (image_.signature)
        problem("the program is signed: packing gives it unsigned, and a new signature differs from this one");
    if (image_.archiveStart >= kArchiveStartLimit)
        problem("the archive starts beyond 2 GiB, which the packer refuses");
}

// The archive's count and names; taken only when they describe the archive there is.
std::size_t Recovery::takeFiles(std::size_t at) {
    // `at` holds the archive count record. Both records are left to the raw path (return 0) unless
    // the next record is the name list, the count is canonical, and both count and names match the
    // number of archive entries.
    const auto& narrow = image_.narrow;
    if (at + 1 >= narrow.size() || narrow[at + 1].id != config::kArchiveNamesId) return 0;
    const auto count = canonicalInteger(narrow[at].text);
    const std::vector<std::string> names = splitAt(narrow[at + 1].text, ';');
    if (!count || *count < 0 || static_cast<std::size_t>(*count) != image_.entries.size() ||
        names.size() != image_.entries.size())
        return 0;
    std::vector<std::string> items;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        // A name that fails here is still listed, so file indexes stay aligned with archive
        // entries; the matching problem blocks the read-back check.
        const auto characters = fromWindows1252(name);
        if (const auto refusal = archive::packingProblem(name)) {
            problem("archive name " + shownNarrow(name) + " " + *refusal);
        } else if (!characters || name.find('\0') != std::string::npos) {
            problem("archive name " + shownNarrow(name) + " has a byte no project file can write");
        } else if (std::any_of(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(i),
                               [&](const std::string& earlier) { return isSameArchiveName(earlier, name); })) {
            problem("archive name " + shownNarrow(name) + " is used twice");
        }
        // The launcher's subdirectory separator becomes the host's.
        std::u32string source = characters ? *characters : U"entry";
        std::replace(source.begin(), source.end(), U'\\', U'/');
        const std::string relative = std::string(kExtractedFilesDirectory) + "/" + encodeUtf8(source);
        // Index i ties the recovered file to archive entry i.
        result_.files.push_back({i, name, std::filesystem::path(relative)});
        items.push_back("  { source = " + tomlString(decodeUtf8(relative)) + ", name = " + shownNarrow(name) + " },");
    }
    if (items.empty()) {
        line("files", "embed = []");
    } else {
        line("files", "embed = [");
        for (std::string& item : items) line("files", std::move(item));
        line("files", "]");
    }
    // Consumes the count record and the name record together.
    return 2;
}

// The count record at `at` is followed by count pairs whose ids must be kFirstVersionConditionId +
// 2i and one more. With 4 records after `at`, the count can be at most 2. Any bad pair sends the
// whole block to the raw path.
std::size_t Recovery::takeVersionOptions(std::size_t at) {
    const auto& narrow = image_.narrow;
    const auto count = canonicalInteger(narrow[at].text);
    if (!count || *count < 0 || static_cast<std::size_t>(*count) > (narrow.size() - at - 1) / 2) return 0;
    std::vector<std::string> entries;
    for (std::int32_t i = 0; i < *count; ++i) {
        const NarrowRecord& condition = narrow[at + 1 + 2 * static_cast<std::size_t>(i)];
        const NarrowRecord& option = narrow[at + 2 + 2 * static_cast<std::size_t>(i)];
        const std::int32_t conditionId = config::kFirstVersionConditionId + 2 * i;
        const auto conditionText = narrowValue(condition.text);
        const auto optionText = narrowValue(option.text);
        if (condition.id != conditionId || option.id != conditionId + 1 || !conditionText || !optionText ||
            !isValidVersionCondition(condition.text))
            return 0;
        entries.push_back("{ condition = " + *conditionText + ", option = " + *optionText + " }");
    }
    line("java", "version_options = " + inlineArray(entries));
    // A count of 0 writes "version_options = []" and consumes just the count record.
    return 1 + 2 * static_cast<std::size_t>(*count);
}

// How many records from `at` on one readable key gives back; 0 when none does.
std::size_t Recovery::takeReadable(std::size_t at) {
    const NarrowRecord& record = image_.narrow[at];
    if (record.id == config::kArchiveCountId) return takeFiles(at);
    if (record.id == config::kVersionOptionCountId) return takeVersionOptions(at);
    const KeyRule* rule = ruleForNarrowId(record.id);
    if (rule == nullptr) return 0;
    const auto value = readableValue(rule->form, record.text);
    if (!value) return 0;
    line(std::string(rule->section), std::string(rule->key) + " = " + *value);
    return 1;
}

// Ids must be unique here because each becomes a key of the one [narrow] table. Text with no
// project form is still written in its shown form, with a problem, so the output stays complete.
void Recovery::addRawNarrow(std::size_t from) {
    const auto& narrow = image_.narrow;
    if (!idsAreUnique<NarrowRecord>(narrow.begin() + static_cast<std::ptrdiff_t>(from), narrow.end()))
        problem("narrow records after the readable ones repeat an id, which a [narrow] table cannot");
    for (std::size_t i = from; i < narrow.size(); ++i) {
        const NarrowRecord& record = narrow[i];
        auto value = narrowValue(record.text);
        if (!value) {
            problem("narrow record " + std::to_string(record.id) + " has a byte no project file can write");
            value = shownNarrow(record.text);
        }
        line("narrow", std::to_string(record.id) + " = " + *value);
    }
    // result_.files is filled only by a successful takeFiles, so archive entries with no matching
    // name list are reported here.
    if (image_.entries.size() > result_.files.size())
        problem("the archive holds " + std::to_string(image_.entries.size()) +
                " entries, but no name list among the readable records matches it");
}

void Recovery::addWideLines(const std::string& section, std::vector<WideRecord>::const_iterator begin,
                            std::vector<WideRecord>::const_iterator end, const std::string& what) {
    for (auto record = begin; record != end; ++record) {
        auto value = wideValue(record->text);
        if (!value) {
            problem(what + " " + std::to_string(record->id) + " holds a NUL or an unpaired surrogate");
            value = shownWide(record->text);
        }
        // The service section gets the fixed key "description" whatever the record's id; the other
        // sections are keyed by id.
        if (section == "service") {
            line(section, "description = " + *value);
        } else {
            line(section, std::to_string(record->id) + " = " + *value);
        }
    }
}

// After the defaults: [messages] (ids once each), at most one description,
// raw [wide] (ids once each). Splits that keep a description in [service]
// come first, then the longest [messages].
void Recovery::addWide() {
    const std::vector<WideRecord> defaults = defaultMessages();
    const auto& wide = image_.wide;
    const bool startsWithDefaults = wide.size() >= defaults.size() &&
                                    std::equal(defaults.begin(), defaults.end(), wide.begin(), sameRecord<WideRecord>);
    if (!startsWithDefaults) problem("the wide records do not start with the packer's default messages");
    // If the defaults are missing, every wide record is sorted from the start.
    const std::size_t first = startsWithDefaults ? defaults.size() : 0;
    std::size_t messagesEnd = first;
    for (std::set<std::int32_t> seen; messagesEnd < wide.size() && seen.insert(wide[messagesEnd].id).second;)
        ++messagesEnd;
    const auto at = [&](std::size_t index) { return wide.begin() + static_cast<std::ptrdiff_t>(index); };
    for (const bool withDescription : {true, false}) {
        for (std::size_t split = messagesEnd + 1; split-- > first;) {
            if (withDescription && (split == wide.size() || wide[split].id != config::kServiceDescriptionId)) continue;
            const std::size_t rawStart = split + (withDescription ? 1 : 0);
            if (!idsAreUnique<WideRecord>(at(rawStart), wide.end())) continue;
            addWideLines("messages", at(first), at(split), "message");
            addWideLines("service", at(split), at(rawStart), "service description");
            addWideLines("wide", at(rawStart), wide.end(), "wide record");
            return;
        }
    }
    // No split works, so the records are written anyway; [wide] then repeats ids and the problem
    // stands.
    problem("the wide records repeat ids in a way no [messages] and [wide] tables can");
    addWideLines("messages", at(first), at(messagesEnd), "message");
    addWideLines("wide", at(messagesEnd), wide.end(), "wide record");
}

void Recovery::addSets() {
    for (std::size_t i = 0; i < image_.sets.size(); ++i) {
        const OverrideSet& set = image_.sets[i];
        // Sets are numbered from 1 in problem texts.
        const std::string where = "locale set " + std::to_string(i + 1);
        auto key = narrowValue(set.key);
        if (!key) {
            problem(where + " has a key with a byte no project file can write");
            key = shownNarrow(set.key);
        }
        if (!idsAreUnique<WideRecord>(set.records.begin(), set.records.end()))
            problem(where + " repeats a message id, which its messages table cannot");
        // The [locale.messages] subtable is added only when the set has records, so an empty set
        // writes just its key.
        std::string table = "[[locale]]\nkey = " + *key + "\n";
        if (!set.records.empty()) {
            table += "\n[locale.messages]\n";
            for (const WideRecord& record : set.records) {
                auto value = wideValue(record.text);
                if (!value) {
                    problem(where + " message " + std::to_string(record.id) + " holds a NUL or an unpaired surrogate");
                    value = shownWide(record.text);
                }
                table += std::to_string(record.id) + " = " + *value + "\n";
            }
        }
        localeTables_.push_back(std::move(table));
    }
}

// Order: the settings sections as kSettingsSections lists them, then files, messages, the locale
// tables, narrow and wide. A section with no lines is left out, and tables after the first are
// separated by a blank line.
std::string Recovery::toml() const {
    std::string text;
    const auto table = [&](const std::string& name) {
        const auto lines = sections_.find(name);
        if (lines == sections_.end()) return;
        text += (text.empty() ? "[" : "\n[") + name + "]\n";
        for (const std::string& entry : lines->second) text += entry + "\n";
    };
    for (const std::string_view section : kSettingsSections) table(std::string(section));
    table("files");
    table("messages");
    for (const std::string& locale : localeTables_) text += (text.empty() ? "" : "\n") + locale;
    table("narrow");
    table("wide");
    return text;
}

// The last word: the project reader must give back every record as it stands.
void Recovery::checkReadsBack() {
    const auto input = parseProject(result_.toml, kExtractedProjectName, ".");
    if (!input) {
        problem("the written project does not read back: " + describe(input.error()));
        return;
    }
    const PackInput& packed = input.value();
    const bool sameSets = std::equal(packed.sets.begin(), packed.sets.end(), image_.sets.begin(), image_.sets.end(),
                                     [](const OverrideSet& x, const OverrideSet& y) {
                                         return x.key == y.key && sameRecords(x.records, y.records);
                                     });
    const bool sameFiles = std::equal(packed.files.begin(), packed.files.end(), result_.files.begin(),
                                      result_.files.end(), [](const EmbeddedFile& x, const RecoveredFile& y) {
                                          return x.name == y.name && x.source == std::filesystem::path(".") / y.source;
                                      });
    if (!sameRecords(packed.narrow, image_.narrow) || !sameRecords(packed.wide, image_.wide) || !sameSets ||
        !sameFiles)
        problem("the written project reads back as other records than the block holds");
}

RecoveredProject Recovery::run() {
    checkHeader();
    std::size_t prefix = 0;
    std::optional<std::int32_t> lastId;
    // The readable prefix stops at the first record whose id does not exceed the last one taken,
    // or that no key expresses; every record from there on goes to [narrow].
    while (prefix < image_.narrow.size() && (!lastId || image_.narrow[prefix].id > *lastId)) {
        const std::size_t taken = takeReadable(prefix);
        if (taken == 0) break;
        prefix += taken;
        // After a multi-record take, lastId is the last consumed record's id, not the first.
        lastId = image_.narrow[prefix - 1].id;
    }
    addRawNarrow(prefix);
    addWide();
    addSets();
    result_.toml = toml();
    // The read-back check runs only when nothing has been flagged; otherwise the recorded problems
    // already describe the project.
    if (result_.problems.empty()) checkReadsBack();
    return std::move(result_);
}

}  // namespace

// A fresh Recovery for each call, since run moves its result out.
RecoveredProject recoverProject(const PackedImage& image) { return Recovery(image).run(); }

}  // namespace tavik::pack
