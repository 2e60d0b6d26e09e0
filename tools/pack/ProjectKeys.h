#pragma once
// The readable keys of a project file and the record each becomes. The
// project reader turns keys into records by this table and the inspector
// turns records back into keys by the same one, so the two cannot drift.
#include <cstdint>
#include <string>
#include <string_view>

#include "launcher/core/ConfigIds.h"

namespace tavik::pack {

// How a readable key's value becomes its record.
enum class Form {
    Text,            // string
    Flag,            // boolean -> "1" / "0"
    Integer,         // 32-bit integer -> decimal
    ExecutableKind,  // name or integer
    Flavour,         // name -> letter
    PathEntries,     // class-path style tables -> "A1app.jar;D0classes"
    SemicolonList,   // strings joined with ";"
    CommaList,       // strings joined with ","
    OptionLine,      // string, or strings quoted for the launcher's splitter
    SearchSequence,  // {kind, value} tables -> "Ajre;Y"
    VersionOptions,  // {condition, option} tables -> a count and id pairs
    WideText,        // string as a wide record
};

struct KeyRule {
    std::string_view section;
    std::string_view key;
    std::int32_t id;
    Form form;
};

inline constexpr KeyRule kKeyRules[] = {
    {"application", "main_class", config::kMainClassId, Form::Text},
    {"application", "module", config::kModuleLaunchId, Form::Flag},
    {"application", "class_path", config::kClassPathId, Form::PathEntries},
    {"application", "module_path", config::kModulePathId, Form::PathEntries},
    {"application", "vm_options", config::kConfiguredOptionsId, Form::OptionLine},
    {"application", "arguments", config::kFixedArgumentsId, Form::Text},
    {"application", "java_options_from_command_line", config::kJavaArgumentsAreVmOptionsId, Form::Flag},
    {"application", "working_directory", config::kWorkingDirectoryId, Form::Text},
    {"application", "installation_root", config::kInstallationRootId, Form::Text},
    {"application", "native_library_directories", config::kNativeLibraryDirectoriesId, Form::SemicolonList},
    {"application", "executable_kind", config::kExecutableKindId, Form::ExecutableKind},
    {"application", "flavour", config::kFlavourId, Form::Flavour},
    {"application", "read_default_vmoptions", config::kDefaultOptionsFileId, Form::Flag},
    {"application", "add_dll_directories", config::kUseDllDirectoriesId, Form::Flag},
    {"application", "splash", config::kSplashId, Form::Flag},
    {"java", "min_version", config::kMinimumVersionId, Form::Text},
    {"java", "max_version", config::kMaximumVersionId, Form::Text},
    {"java", "search_sequence", config::kSearchSequenceId, Form::SearchSequence},
    {"java", "allow_prerelease", config::kAllowPrereleaseId, Form::Flag},
    {"java", "require_jdk", config::kRequireJdkId, Form::Flag},
    {"java", "vm_subdirectory", config::kVmSubdirectoryId, Form::Text},
    {"java", "application_id", config::kApplicationId, Form::Text},
    {"java", "restrict_registry_search", config::kBundledRuntimesOnlyId, Form::Flag},
    {"java", "version_options", config::kVersionOptionCountId, Form::VersionOptions},
    {"service", "name", config::kServiceNameId, Form::Text},
    {"service", "description", config::kServiceDescriptionId, Form::WideText},
    {"service", "dependencies", config::kServiceDependenciesId, Form::CommaList},
    {"single_instance", "mode", config::kSingleInstanceModeId, Form::Integer},
    {"single_instance", "activate_windows", config::kActivateWindowsId, Form::Flag},
    {"single_instance", "global", config::kGlobalNamespaceId, Form::Flag},
};

// The sections of the readable keys, in the order a written project lists them.
inline constexpr std::string_view kSettingsSections[] = {"application", "java", "service", "single_instance"};

struct Choice {
    std::string_view name;
    std::string_view text;
};
inline constexpr Choice kExecutableKinds[] = {{"console", "0"}, {"gui", "1"}, {"service", "4"}};
inline constexpr Choice kFlavours[] = {{"launcher", "t"}, {"installer", "r"}};
inline constexpr Choice kPathKinds[] = {{"archive", "A"}, {"directory", "D"}, {"env", "E"}, {"scan", "S"}};
inline constexpr Choice kSearchKinds[] = {{"A", "A"}, {"B", "B"}, {"R", "R"}, {"E", "E"}, {"S", "S"}, {"Y", "Y"}};

// Search kinds that need a value: directories and variables. "S" uses one
// only as a label and "Y" ignores it.
inline bool searchKindNeedsValue(std::string_view letter) { return letter != "S" && letter != "Y"; }

// The launcher logs any other condition as an error and never matches it.
inline bool isValidVersionCondition(const std::string& condition) {
    return (!condition.empty() && condition[0] == '*') || condition.find('-') != std::string::npos;
}

}  // namespace tavik::pack
