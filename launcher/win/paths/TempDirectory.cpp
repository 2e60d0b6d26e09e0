/*
 * Makes each run's temporary directory beside a placeholder file and removes what ended runs left
 * behind. createTempDirectory first sweeps the base, then takes a name from tempFileName, opens it
 * into the shared heldPlaceholder and creates "<name>_dir<seconds>" beside it.
 * removeAtLauncherExit installs the cleanup that empties the directory and only afterwards
 * releases the placeholder, so the handle stays open from creation until that cleanup runs.
 */
#include "launcher/win/paths/TempDirectory.h"

#include <windows.h>

#include <utility>

#include "common/win/Handles.h"
#include "common/win/LastError.h"
#include "common/win/SystemClock.h"
#include "common/win/WideText.h"
#include "launcher/core/ConfigIds.h"
#include "launcher/core/Log.h"
#include "launcher/core/RunDirectoryNames.h"
#include "launcher/win/paths/AnsiPath.h"
#include "launcher/win/paths/FileSystem.h"
#include "launcher/win/paths/TempBase.h"
#include "launcher/win/report/ErrorReport.h"

namespace tavik::paths {
namespace {

constexpr int kTempDirectoryAttempts = 10;

// This run's placeholder, held open without sharing deletion until the
// process ends: that is what tells other launchers the directory is in use.
struct HeldPlaceholder {
    std::string path;
    UniqueHandle handle;
};

HeldPlaceholder& heldPlaceholder() {
    // A function-local static, so createTempDirectory and the exit cleanup reach the same path and
    // handle, and the handle lives as long as the process.
    static HeldPlaceholder held;
    return held;
}

// Not inheritable: a child process must not keep the directory alive.
UniqueHandle holdPlaceholder(const std::string& path) {
    return UniqueHandle(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

void releasePlaceholder(HeldPlaceholder& held) {
    if (!held.handle) return;
    // The handle is closed first: it was opened without FILE_SHARE_DELETE, so while it is open the
    // deletion would fail even for this process.
    held.handle.reset();
    ::DeleteFileA(held.path.c_str());
}

// A run directory whose placeholder is gone or can be deleted belongs to a
// launcher that has ended; one still running holds its placeholder open.
void removeEndedRunDirectories(const std::string& base) {
    const std::string prefix = endsWithPathSeparator(base) ? base : base + "\\";
    for (const DirectoryEntry& entry : listDirectory(prefix, path::kRunDirectoryPattern)) {
        if (!(entry.attributes & FILE_ATTRIBUTE_DIRECTORY) || (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        const auto placeholder = path::placeholderOfRunDirectory(entry.name);
        if (!placeholder) continue;
        // A successful deletion, or a file already gone, means no launcher holds the placeholder;
        // any other error, such as the sharing violation a running launcher's open handle causes,
        // leaves its directory alone.
        if (!::DeleteFileA((prefix + *placeholder).c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND) continue;
        const std::string directory = prefix + entry.name;
        log::logLine(u"removing ended run directory %S", directory);
        removeDirectoryContents(directory, Subdirectories::Emptied);
        ::RemoveDirectoryA(directory.c_str());
    }
}

}  // namespace

std::string tempBaseDirectory() {
    const auto base = processTempBase();
    // fatalMessage ends the process, so the dereference below is only reached with a base.
    if (!base) report::fatalMessage(config::kNoTempDirectoryMessageId, std::nullopt);
    return *base;
}

std::u16string tempBaseDirectoryWide() {
    const auto base = processTempBaseWide();
    if (!base) report::fatalMessage(config::kNoTempDirectoryMessageId, std::nullopt);
    return *base;
}

std::string tempFileName() {
    const std::string base = tempBaseDirectory();
    log::logLine(u"tempPath is %S", base);
    std::string name;
    char unique[MAX_PATH];
    if (::GetTempFileNameA(base.c_str(), "tvk", 0, unique) != 0) {
        name = unique;
    } else {
        log::logLine(u"GetTempFileName failed (last error %d)", lastError("GetTempFileNameA"));
        // A name built by hand has no file behind it yet; holdPlaceholder's OPEN_ALWAYS creates
        // it.
        name = base + (endsWithPathSeparator(base) ? "" : "\\") + "tvk" + std::to_string(probeNumber());
    }
    log::logLine(u"tempFile is %S", name);
    return name;
}

std::string createTempDirectory() {
    removeEndedRunDirectories(tempBaseDirectory());
    HeldPlaceholder& held = heldPlaceholder();
    for (int attempt = 0; attempt < kTempDirectoryAttempts; ++attempt) {
        held.path = tempFileName();
        held.handle = holdPlaceholder(held.path);
        // Without a held handle no other launcher could tell the directory is in use, so this
        // attempt stops before any directory exists.
        if (!held.handle) {
            log::logLine(u"Could not hold %S (%d)", held.path, lastError("CreateFileA"));
            continue;
        }
        // Only the low 32 bits are kept, read as signed: 4294967295 seconds becomes -1 and the
        // name ends in "_dir-1", which is why the name check accepts a leading '-'.
        const auto seconds = static_cast<std::int32_t>(static_cast<std::uint32_t>(secondsSince1970()));
        const std::string directory = held.path + "_dir" + std::to_string(seconds);
        log::logLine(u"Temp dir3: %S", directory);
        if (::CreateDirectoryA(directory.c_str(), nullptr)) {
            removeAtLauncherExit(directory);
            return directory;
        }
        log::logLine(u"Could not create dir (%d)", lastError("CreateDirectoryA"));
        // The failed attempt's placeholder is closed and deleted before the next attempt takes a
        // new name.
        releasePlaceholder(held);
    }
    report::fatalMessage(config::kInternalFailureMessageId, config::kTempDirectoryFailure);
}

void removeAtLauncherExit(std::string directory) {
    report::setExitCleanup([directory = std::move(directory)] {
        if (directory.empty()) return;
        removeDirectoryContents(directory, Subdirectories::Emptied);
        ::RemoveDirectoryA(directory.c_str());
        // The placeholder goes last, so until the directory is gone, another launcher's sweep
        // still sees it as in use.
        releasePlaceholder(heldPlaceholder());
    });
}

}  // namespace tavik::paths
