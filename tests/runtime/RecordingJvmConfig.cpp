/*
 * Turns the text of the recording VM's configuration file into a VmConfig, one line at a time.
 * readVmConfig splits the text at LF, drops one trailing CR, skips empty lines and lines whose
 * first character is '#', and passes every other line to apply. apply matches the directive and
 * fills the field it names. The first line apply rejects ends the reading: the result keeps what
 * earlier lines set, and its error names that line. For one-value fields a later line overwrites
 * an earlier one; set directives add names, and a repeated name is stored once.
 */
#include "tests/runtime/RecordingJvmConfig.h"

#include <cstdlib>

namespace tavik::testruntime {

namespace {

// The directive and what follows its first blank.
std::pair<std::string_view, std::string_view> splitDirective(std::string_view line) {
    // Only the first blank splits, so "throw a/B.m some text" gives "throw" and "a/B.m some text".
    // A line with no blank is all directive with an empty rest.
    const auto blank = line.find(' ');
    if (blank == std::string_view::npos) return {line, {}};
    return {line.substr(0, blank), line.substr(blank + 1)};
}

// Needs a dot that is neither first nor last, and no blank. "com/x/A.main" passes; ".main", "A.",
// "A" and "A.b c" fail. Because the last dot is used, "a.b.c" passes too.
bool isMethodName(std::string_view text) {
    const auto dot = text.rfind('.');
    return dot != std::string_view::npos && dot > 0 && dot + 1 < text.size() && text.find(' ') == std::string_view::npos;
}

// Returns false for an unknown directive, a missing or extra argument, or a number that does not
// parse. In each of these cases the caller stops reading.
bool apply(std::string_view line, VmConfig& config) {
    const auto [directive, rest] = splitDirective(line);
    if (directive == "fail-create") {
        // A bare fail-create means -1, as the header describes.
        if (rest.empty()) {
            config.failCreation = -1;
            return true;
        }
        const std::string number(rest);
        char* end = nullptr;
        const long code = std::strtol(number.c_str(), &end, 10);
        // end points at the first character strtol did not use, so "5x" is rejected. 0 is rejected
        // as well, because it would not be a failure.
        if (*end != '\0' || code == 0) return false;  // 0 would be success
        config.failCreation = code;
        return true;
    }
    // Argument-free directives match only without a rest. "main-reads-stdin x" falls through,
    // matches nothing below and is rejected.
    if (directive == "main-reads-stdin" && rest.empty()) {
        config.mainReadsStdin = true;
        return true;
    }
    if (directive == "report-common-controls" && rest.empty()) {
        config.reportCommonControls = true;
        return true;
    }
    // Every directive from here on needs an argument.
    if (rest.empty()) return false;
    if (directive == "main-prints") {
        config.mainPrints.emplace_back(rest);
        return true;
    }
    if (directive == "main-exits") {
        const std::string number(rest);
        char* end = nullptr;
        const unsigned long code = std::strtoul(number.c_str(), &end, 10);
        // strtoul would accept "-1" and negate it to the largest unsigned long, so a leading minus
        // is rejected explicitly.
        if (*end != '\0' || number.front() == '-') return false;
        config.mainExitCode = code;
        return true;
    }
    if (directive == "main-waits-for") {
        // Only a bare file name is allowed, with no slash or backslash.
        if (rest.find_first_of("\\/") != std::string_view::npos) return false;  // beside jvm.dll, nowhere else
        config.mainWaitsFor = std::string(rest);
        return true;
    }
    // A missing-method argument that is not "<class>.<name>" leaves names null. The line then
    // fails the "throw" test and is rejected.
    std::set<std::string>* names = directive == "missing-class"    ? &config.missingClasses
                                   : directive == "refuse-natives" ? &config.refusedNatives
                                   : directive == "missing-method" && isMethodName(rest) ? &config.missingMethods
                                                                                         : nullptr;
    if (names != nullptr) {
        names->emplace(rest);
        return true;
    }
    if (directive == "throw") {
        const auto [method, text] = splitDirective(rest);
        if (!isMethodName(method) || text.empty()) return false;
        // A second throw for the same method replaces the earlier text.
        config.throwingMethods[std::string(method)] = std::string(text);
        return true;
    }
    return false;
}

}  // namespace

ConfigReading readVmConfig(std::string_view text) {
    ConfigReading reading;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line with no LF takes the rest of the text and ends the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Handles CRLF files: "main-exits 3\r" becomes "main-exits 3".
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A comment is recognized only when '#' is the first character; an indented '#' goes to
        // apply and is rejected.
        if (line.empty() || line.front() == '#') continue;
        if (!apply(line, reading.config)) {
            reading.error = "cannot use line: " + std::string(line);
            return reading;
        }
    }
    return reading;
}

}  // namespace tavik::testruntime
