// Writes the fuzzers' starting inputs, one directory per fuzzer, from the
// cases of the unit tests of each reader: a valid input of every kind the
// tests name and the edge cases they pin down.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzInput.h"
#include "tests/support/ArchiveNameCases.h"
#include "tests/support/BlockBuilder.h"
#include "tools/pack/ResourceSection.h"

namespace {

using namespace std::string_literals;
using tavik::fuzz::joinFields;
using Seeds = std::vector<std::string>;

// Creates the directory with any missing parents and writes each seed as "seed0", "seed1", ... in
// seed order, replacing files of the same name. It stops at the first failure and returns false,
// leaving the files already written in place.
bool writeSeeds(const std::filesystem::path& directory, const Seeds& seeds) {
    std::error_code error;
    // The error_code overload reports a failure instead of throwing; a directory that already
    // exists is not an error.
    std::filesystem::create_directories(directory, error);
    if (error) return false;
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        // Binary mode keeps "\r\n" and zero bytes exactly as the seed holds them.
        std::ofstream out(directory / ("seed" + std::to_string(i)), std::ios::binary);
        out.write(seeds[i].data(), static_cast<std::streamsize>(seeds[i].size()));
        // Catches both a file that could not be opened and a failed write.
        if (!out) return false;
    }
    return true;
}

// Copies every byte, zeros included, so a built block survives whole as one seed.
std::string bytesOf(const std::vector<unsigned char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A complete block with every kind of field and an archive behind it, and the
// smallest complete block.
Seeds configBlockSeeds() {
    using tavik::testsupport::BlockBuilder;
    BlockBuilder full;
    // The narrow table sets the program kind to the GUI value and gives a main class, a flavour
    // whose first character is not 'r', and a class path. The wide table carries a message with a
    // "{0}" detail, and the override sets give a language, a language with a region, and a second
    // language.
    full.header()
        .narrowTable({{107, "1"}, {122, "app.Main"}, {2001, "t"}, {121, "lib/app.jar"}})
        .wideTable({{1000, u"Error"}, {1006, u"Missing: {0}"}})
        .overrideSets({{"de", {{1000, u"Fehler"}}}, {"de_CH", {{1006, u"Fehlt: {0}"}}}, {"fr", {{1000, u"Erreur"}}}})
        .raw({'P', 'K', 3, 4});
    BlockBuilder empty;
    // All three tables are still written, each with no entries.
    empty.header().narrowTable({}).wideTable({}).overrideSets({});
    return {bytesOf(full.bytes()), bytesOf(empty.bytes())};
}

Seeds commandLineSeeds() {
    // Empty and whitespace-only lines, runs of blanks and tabs, quotes opened inside a token,
    // empty quotes, single quotes around and inside double quotes, an unclosed quote and a
    // backslash before a closing quote; then switch words in slash, dash and doubled-dash forms
    // and in mixed case, and program paths with spaces, several dots or forward slashes.
    return {
        "",
        "   ",
        "a  b",
        "a\tb c",
        " a b ",
        "pre\"fix x\" y",
        "a\"b c\"d e",
        "\"\"",
        "a \"\" b",
        "'x y' z",
        "'say \"hi\"' z",
        "\"it's\" z",
        "a'b\"c'd\"",
        "a \"b c",
        "C:\\x\\ \"C:\\y z\\\"",
        "\"C:\\Program Files\\app.exe\" /run a",
        "/stop Other",
        "--stop",
        "/--stop x __rwt_restart",
        "__rwt_restart x",
        "/Install Svc",
        "-? /help",
        "C:\\Program Files\\App\\my app.exe",
        "C:\\a.b\\tool.v2.EXE",
        "C:/dir/tool.exe",
    };
}

// The count byte, then the list: every row of the shared table on its own,
// then lists of several names.
Seeds archiveNameSeeds() {
    Seeds seeds;
    // Each shared case gets a count of 1 in front of its name.
    for (const auto& c : tavik::testsupport::kArchiveNameCases) seeds.push_back("\x01"s + std::string(c.name));
    // A '.' part: the launcher lets it through, only the packer refuses it.
    seeds.push_back("\x01" ".\\app.jar");
    // Leading, doubled and trailing separators under a count of 5.
    seeds.push_back("\x05;a.jar;;lib\\b.jar;");
    // From here on the count byte is a literal of its own: escapes are read before literals are
    // joined, so "\x02a" written as one literal would become a single byte. The counts below
    // disagree with the number of names in both directions.
    seeds.push_back("\x02" "a;b;c");
    seeds.push_back("\x05" "a;;b");
    // The s suffix keeps the zero count byte; converted from a plain literal, the text would end
    // at that zero and the seed would be empty.
    seeds.push_back("\x00" "a"s);
    // The largest count one byte can hold, with one name.
    seeds.push_back("\xFF" "a");
    // A parent-directory part and a drive-rooted path among plain names.
    seeds.push_back("\x03" "a.jar;..\\x;C:\\y");
    return seeds;
}

// Text, environment block, launcher directory, its temporary directory, Java
// home, temporary base.
std::string expansionInput(const std::string& text, const std::string& environment = "",
                           const std::string& tempDirectory = "C:\\Temp\\e4j_1.tmp") {
    // The launcher directory is a short form holding a byte above 0x7F, Java home ends in a ".."
    // part and the temporary base ends in a separator, so substitutions bring in each of these
    // forms.
    return joinFields({text, environment, "C:\\PROGRA~1\\Caf\xE9\\", tempDirectory, "C:\\jre\\bin\\..",
                       "C:\\DOCUME~1\\Temp\\"});
}

Seeds variableExpansionSeeds() {
    // Every variable in the percent form and the brace form under both name prefixes, then each
    // launcher:sys form.
    const char* const patterns[] = {
        "%TAVIK_EXEDIR%", "%RUNWRIGHT_EXEDIR%", "%TAVIK_TEMPDIR%", "%RUNWRIGHT_TEMPDIR%",
        "%TAVIK_PATHLIST_SEPARATOR%", "%RUNWRIGHT_PATHLIST_SEPARATOR%", "%TAVIK_JVM_HOME%", "%RUNWRIGHT_JVM_HOME%",
        "${TAVIK_EXEDIR}", "${RUNWRIGHT_EXEDIR}", "${TAVIK_TEMPDIR}", "${RUNWRIGHT_TEMPDIR}",
        "${TAVIK_PATHLIST_SEPARATOR}", "${RUNWRIGHT_PATHLIST_SEPARATOR}", "${TAVIK_JVM_HOME}", "${RUNWRIGHT_JVM_HOME}",
        "${launcher:sys.launcherDirectory}", "${launcher:sys.launcherTempDirectory}",
        "${launcher:sys.pathlistSeparator}", "${launcher:sys.jvmHome}", "${launcher:sys.tempDir}",
    };
    Seeds seeds;
    // Each pattern is wrapped as "-Da=<pattern>x", with text both before it and right after the
    // expansion.
    for (const char* pattern : patterns) seeds.push_back(expansionInput("-Da="s + pattern + "x"));
    // Near misses beside one defined variable: changed case, an unclosed brace, no brace, blanks
    // inside the braces, and an unknown name.
    for (const char* text : {"%JAVA_HOME%", "${NO_SUCH_VARIABLE}", "${LAUNCHER:SYS.TEMPDIR}", "%tavik_exedir%",
                             "${TAVIK_EXEDIR", "$TAVIK_EXEDIR", "${ TAVIK_EXEDIR}", "${JAVA_HOME }"}) {
        seeds.push_back(expansionInput(text, "JAVA_HOME=C:\\jdk\0"s));
    }
    seeds.push_back(expansionInput("a${launcher:sys.pathlistSeparator}b${launcher:sys.pathlistSeparator}c"));
    // Names that differ only in case, against an environment that defines one spelling of each.
    seeds.push_back(expansionInput("${Path};${PATH};${path}|${lower}|${LOWER}|${Lower}", "Path=C:\\Windows\0lower=v\0"s));
    // A name holding a byte above 0x7F, in different cases.
    seeds.push_back(expansionInput("${caf\xE9_1}|${CAF\xE9_1}|${CAF\xC9_1}", "caf\xE9_1=x\0"s));
    // Values that refer to themselves, both directly and through another variable.
    seeds.push_back(expansionInput("${APP_OPTS} ${APP_OPTS}|${Path}|${PATH}",
                                   "APP_OPTS=-Da=${APP_OPTS}\0Path=C:\\bin;${PATH};${Path}\0"s));
    // A chain of references (C to A to B), a variable whose value is a launcher variable, and a
    // temporary-directory field that itself holds an expansion.
    seeds.push_back(expansionInput("%TAVIK_TEMPDIR%|${A}|${C}|${D}", "A=${B}\0B=b\0C=${A}\0D=${TAVIK_EXEDIR}\0"s,
                                   "${launcher:sys.jvmHome}\\tmp"));
    // Awkward environment blocks: an entry starting with '=', one without '=', a value holding
    // '=', and an empty value followed by an empty entry, after which AFTER_END lies past the end
    // of the block; also the empty name "${}".
    seeds.push_back(expansionInput("${OPTS}|${EMPTY}|${AFTER_END}|${NOEQUALS}|${}",
                                   "=C:=C:\\work\0NOEQUALS\0OPTS=a=b\0EMPTY=\0\0AFTER_END=x\0"s));
    std::string doubling;
    // Each Vi refers to Vi+1 twice, so ${V0} written out in full would be 2^6 = 64 copies of V6's
    // 512 characters, 32768 in all.
    for (int i = 0; i < 6; ++i) {
        const std::string next = "${V" + std::to_string(i + 1) + "}";
        doubling += "V" + std::to_string(i) + "=" + next + next + '\0';
    }
    seeds.push_back(expansionInput("${V0}", doubling + "V6=" + std::string(512, 'x') + '\0'));
    // Java executable paths in differing case, and a bare "exe".
    for (const char* javaExe : {"C:\\jre\\bin\\javaw.exe", "c:\\jre\\bin\\java.exe", "C:\\JRE\\BIN\\JAVAW.EXE", "exe"}) {
        seeds.push_back(expansionInput(javaExe));
    }
    return seeds;
}

// Configured options, default .vmoptions file, arguments, class path, module
// path, version lines, then "name\ncontent" files.
struct VmOptionsCase {
    std::string configured;
    std::string defaultFile;
    std::string arguments;
    std::string classPath;
    std::string modulePath;
    std::string versionLines;
    // Each file is one text: its name, a newline, then its content.
    std::vector<std::string> files;
};

// All six fields are always written, empty ones included, so each keeps its position; the files
// follow, one field each.
std::string vmOptionsInput(const VmOptionsCase& c) {
    std::vector<std::string> fields = {c.configured, c.defaultFile, c.arguments, c.classPath, c.modulePath,
                                       c.versionLines};
    fields.insert(fields.end(), c.files.begin(), c.files.end());
    return joinFields(fields);
}

Seeds vmOptionsSeeds() {
    // Comment and blank lines with padding and both line endings, class-path options in quoted and
    // bare forms, "-J" arguments, and version-conditioned lines. Then include-options that nest,
    // name a missing file, include themselves, name a.vmoptions again through "..\." in capital
    // letters, or include one file twice.
    std::vector<VmOptionsCase> cases = {
        {"", "# comment\r\n\r\n  -Xmx512m  \r\n", "", "", "", "", {}},
        {"", "-Dname=a b\n\t-Dtab=1\t\n   \n   # still a comment\n-Da#b\n-Xss1m", "", "", "", "", {}},
        {"", "-Da=1\r\n\x1A-Db=2\r\n", "", "", "", "", {}},
        {"", "-Dhome=${launcher:sys.launcherDirectory}x\n", "", "", "", "", {}},
        {"\"-classpath/a first.jar\" \"-classpath/a second.jar\"", "", "", "A0c.jar", "", "",
         {"c.jar\n", "tmp\\user\\u1.jar\n", "tmp\\user\\u2.zip\n", "tmp\\user\\notes.txt\n"}},
        {"\"-classpath/p a.jar\" \"-classpath b.jar\" -classpath", "", "", "A0c.jar", "", "", {"c.jar\n"}},
        {"-Dconfigured=1", "-Dfrom.file=1\n", "-J-Xmx1g\napp-arg\n-Dsun.locale.formatasdefault=true", "", "", "", {}},
        {"", "", "-J-Xmx1g\n-Xms1m\n-Jx-J-Xss1m\n-Dsun.locale.formatasdefault=false", "", "", "", {}},
        {"-Dconfigured=1", "", "", "", "", "11.0.2\n11\n-Dnever=1\n9-11\n-Dsecond=1 \"-Dspaced=a b\"\n*\n-Dthird=1", {}},
        {"", "", "", "", "", "1.8.0_292\n*1.?.0*\n-Da=1\n-8\n-Db=1\n0-99\n-Dc=1", {}},
        {"--add-opens java.base/java.lang=ALL-UNNAMED --add-reads --add-opens x", "", "", "", "", "", {}},
        {"-Dbefore=1 -include-options conf\\outer.vmoptions -Dafter=1", "", "", "", "", "",
         {"conf\\outer.vmoptions\n-Douter=1\n-include-options sub\\inner.vmoptions\n"
          "-include-options missing.vmoptions\n-Douter.end=1\n",
          "conf\\sub\\inner.vmoptions\n-Dinner=1\n-classpath/a inner.jar\n"}},
        {"\"-include-options outer\"", "", "", "", "", "", {"outer\n-include-options inner\n", "inner\n-Dinner=1\n"}},
        {"", "", "-J-include-options ${launcher:sys.launcherDirectory}x.vmoptions", "", "", "", {"x.vmoptions\n-Dx=1\n"}},
        {"-include-options a.vmoptions", "", "", "", "", "",
         {"a.vmoptions\n-Da=1\n-include-options a.vmoptions\n-Da.end=1\n"}},
        {"-include-options a.vmoptions", "", "", "", "", "",
         {"a.vmoptions\n-Da=1\n-include-options sub\\b.vmoptions\n",
          "sub\\b.vmoptions\n-Db=1\n-include-options ..\\.\\A.VMOPTIONS\n-Db.end=1\n"}},
        {"-include-options a.vmoptions", "", "", "", "", "",
         {"a.vmoptions\n-include-options b.vmoptions\n-include-options b.vmoptions\n", "b.vmoptions\n-Db=1\n"}},
        {"", "-Dd=1\n-include-options app.vmoptions\n", "", "", "", "", {}},
        {"", "", "", "A1${LIBDIR}\\a.jar;D1classes;A1D:\\x.jar;S1ext;E1QUOTED;E0ENDS;X1whatever;;A1nothing.jar", "", "",
         {"lib\\a.jar\n", "classes\\x.class\n", "ext\\z.zip\n", "ext\\b.jar\n", "ext\\a.jar\n"}},
        {"", "", "", "A0nothing.jar;E0UNSET;S0nodir;D1classes", "", "", {"classes\\x.class\n"}},
        {"", "", "", "D1classes;A1missing.jar", "", "", {"classes\\x.class\n"}},
        {"", "", "", "E1UNSET", "D1classes;D1gone", "", {"classes\\x.class\n"}},
        {"", "", "", "", "S1mods", "", {"mods\\m.jar\n", "tmp\\launcher.jar\n", "tmp\\app.zip\n"}},
    };
    // Seventy files, f0 through f69, each including the next, with f69 naming f70, which no case
    // provides.
    VmOptionsCase chain{"-include-options f0", "", "", "", "", "", {}};
    for (int i = 0; i < 70; ++i) {
        chain.files.push_back("f" + std::to_string(i) + "\n-Dlevel=1\n-include-options f" + std::to_string(i + 1) + "\n");
    }
    cases.push_back(chain);
    Seeds seeds;
    for (const VmOptionsCase& c : cases) seeds.push_back(vmOptionsInput(c));
    return seeds;
}

// The vm_subdirectory case holds 200 characters, one more than a 200-byte buffer leaves room for
// beside its terminator; '1.65536' has a part one past what 16 bits hold.
Seeds projectFileSeeds() {
    // First an empty project and valid sections of every kind, then edge and invalid inputs:
    // misspelled keys, values of the wrong type, a mode of 5000000000 (past 32 bits), a table id
    // of 3000000000 (past the signed 32-bit maximum), a NUL escape and an unfinished value. Also
    // embed names with "..", a drive-relative or forward-slash form, a ';', a trailing '/', or a
    // difference only in case.
    return {
        "",
        "[application]\nmain_class = 'com.example.Main'\nmodule = true\narguments = 'fixed args'\n"
        "java_options_from_command_line = false\nworking_directory = '..\\work'\ninstallation_root = '..'\n"
        "native_library_directories = ['a', 'b\\c']\nexecutable_kind = 'console'\nflavour = 'installer'\n"
        "read_default_vmoptions = true\nadd_dll_directories = true\nsplash = false\n",
        "[application]\nclass_path = [ { kind = 'archive', path = 'app.jar', required = true },\n"
        "  { kind = 'directory', path = 'classes' }, { kind = 'env', path = 'EXTRA_CP', required = false },\n"
        "  { kind = 'scan', path = 'lib' } ]",
        "[[application.module_path]]\nkind = 'directory'\npath = 'mods'\nrequired = true",
        "[application]\nvm_options = '-Xmx256m -Dx=1'",
        "[application]\nvm_options = ['-Xmx256m', '-Dx=a b', '-Dq=say \"hi\"', \"-Dit's\", '']",
        "[application]\nexecutable_kind = 5\nflavour = 'launcher'\nmain_class = 'Caf\u00e9\u20ac'",
        "[java]\nmin_version = '1.8'\nmax_version = '21'\nallow_prerelease = true\nrequire_jdk = true\n"
        "vm_subdirectory = 'server'\napplication_id = '1234-5678'\nrestrict_registry_search = true\n",
        "[java]\nsearch_sequence = [ { kind = 'A', value = 'jre' }, { kind = 'Y' }, { kind = 'E', value = 'JAVA_HOME' },"
        " { kind = 'S' }, { kind = 'B', value = 'C:\\jdk' }, { kind = 'R', value = 'rt' } ]",
        "[java]\nversion_options = [ { condition = '9-11', option = '--add-opens=x' },\n"
        "                    { condition = '*17*', option = ['-Da', '-Db=c d'] } ]\n",
        "[service]\nname = 'MyService'\ndependencies = ['Tcpip', 'Dnscache']\ndescription = 'Gr\u00fc\u00dfe \u4e2d'",
        "[single_instance]\nmode = -1\nactivate_windows = true\nglobal = true",
        "[files]\nembed = ['dist/app.jar', { source = 'x/y.dll', name = 'native\\y.dll' }]",
        "[narrow]\n2001 = 'r'\n7 = 12\n8 = true",
        "[wide]\n20017 = 'raw description'\n42 = 'x'\n[messages]\n1010 = 'Klasse fehlt'\n1005 = 'Kein Java'\n",
        "[[locale]]\nkey = 'de'\nmessages = { 1005 = 'Kein Java gefunden.', 1000 = 'Fehler' }\n"
        "[[locale]]\nkey = 'de_CH'\nmessages = { 1005 = 'Kei Java gfunde.' }\n[[locale]]\nkey = 'fr'\n",
        "[version]\nfile_version = '1.2.3.4'\nproduct_version = '5.6'\ncompany = 'Norvale'\n"
        "product_name = 'Tavik \u00c9dition'\ndescription = 'x'\ncopyright = '\u00a9'\noriginal_filename = 'a.exe'\n"
        "[application]\nicon = 'art/app.ico'\n",
        "[manifest]\nexecution_level = 'require_administrator'\ndpi_aware = 'per_monitor_v2'\n"
        "long_path_aware = true\ncommon_controls = true\n",
        "[manifest]\ndpi_aware = true\n[version]\nfile_version = '1.65536'\n",
        "\ncolour = 1",
        "[application]\nclass_path = [ { kind = 'archive', path = 'a.jar', requird = true } ]",
        "[[java.search_sequence]]\nkind = 'Y'\nvalu = 'x'",
        "application = 5",
        "[java]\nmin_version = 1.8",
        "[single_instance]\nmode = 5000000000",
        "[application]\n\nmain_class = 'app.\u4e2d'",
        "[application]\nmain_class = \"a\\u0000b\"",
        "[application]\nvm_options = ['-Da', \"-Dx='\\\"\"]",
        "[java]\nversion_options = [ { condition = '11', option = '-Dx' } ]",
        "[messages]\nabc = 'x'",
        "[narrow]\n3000000000 = 'x'",
        "[java]\nvm_subdirectory = '" + std::string(200, 'x') + "'",
        "[files]\nembed = [ { source = 'a', name = '..\\evil.dll' }, { source = 'a', name = 'a\\b\\c.jar' } ]",
        "[files]\nembed = [ { source = 'a', name = 'c:a.jar' }, { source = 'a', name = 'lib/a.jar' } ]",
        "[files]\nembed = [ 'dist/a;b.jar', 'dist/' ]",
        "[files]\nembed = [ 'a/App.jar',\n  'b/app.jar' ]",
        "[application]\nmain_class = \n",
    };
}

// Project files for the way there and back, blocks for the reader.
Seeds inspectSeeds() {
    // The inspect fuzzer tries every input both as bytes behind an image and as project text, so
    // both kinds of seed feed both paths.
    Seeds seeds = projectFileSeeds();
    for (std::string& block : configBlockSeeds()) seeds.push_back(std::move(block));
    return seeds;
}

// A section with named and numbered types, names and languages, and icon
// files of one and of two images, bitmap and PNG.
Seeds resourceSeeds() {
    using namespace tavik::pack::rsrc;
    // Types and names both as numbers and as texts, three languages, and data from empty to 40
    // bytes.
    const std::vector<Resource> resources = {
        {kVersionType, std::uint16_t{1}, kUsEnglish, {'v', 'e', 'r'}, 0},
        {kManifestType, std::uint16_t{1}, kNeutralLanguage, {'<', 'x', '/', '>'}, 0},
        {std::u16string(u"PNG"), std::u16string(u"LOGO"), 0x0407, {1, 2, 3}, 1252},
        {std::u16string(u"PNG"), std::uint16_t{7}, 0x0407, {}, 0},
        {std::uint16_t{5}, std::u16string(u"DIALOG"), kUsEnglish, std::vector<unsigned char>(40, 'd'), 0},
    };
    // Built at 0x1000, the address the resource fuzzer reads its first field at.
    const std::string section = bytesOf(buildResourceSection(resources, 0x1000));
    const std::string bitmap = "\x28\0\0\0" + std::string(36, '\0');
    const std::string png = "\x89PNG\r\n\x1a\n" + std::string(8, 'p');
    // The s suffix keeps the zero bytes inside the header; converted from a plain literal, the
    // text would stop at the first one.
    const std::string oneImage = "\0\0\1\0\1\0\x10\x10\0\0\1\0\x20\0\x28\0\0\0\x16\0\0\0"s + bitmap;
    const std::string twoImages = "\0\0\1\0\2\0"
                                  "\x10\x10\0\0\1\0\x20\0\x28\0\0\0\x26\0\0\0"
                                  "\0\0\0\0\1\0\x20\0\x10\0\0\0\x4e\0\0\0"s +
                                  bitmap + png;
    // Field 0 is the section and field 1 the icon file; one seed leaves out the section and one
    // the icon, so each reader also gets an empty field.
    return {joinFields({section, oneImage}), joinFields({"", twoImages}), joinFields({section, ""})};
}

}  // namespace

int main(int argc, char** argv) {
    // Exactly one argument is expected: the root below which each fuzzer's directory is made.
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " SEED_ROOT\n";
        // 2 marks a usage error, 1 a failed write.
        return 2;
    }
    const std::filesystem::path root = argv[1];
    // && stops at the first directory that fails, so the fuzzers after it get no seeds in that
    // run.
    const bool written = writeSeeds(root / "config_block", configBlockSeeds()) &&
                         writeSeeds(root / "command_line", commandLineSeeds()) &&
                         writeSeeds(root / "archive_names", archiveNameSeeds()) &&
                         writeSeeds(root / "variable_expansion", variableExpansionSeeds()) &&
                         writeSeeds(root / "vm_options", vmOptionsSeeds()) &&
                         writeSeeds(root / "project_file", projectFileSeeds()) &&
                         writeSeeds(root / "inspect", inspectSeeds()) &&
                         writeSeeds(root / "resources", resourceSeeds());
    if (!written) std::cerr << "cannot write seeds below " << root << "\n";
    return written ? 0 : 1;
}
