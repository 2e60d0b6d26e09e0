#pragma once
// The application manifest the loader reads from resource 1 of type 24 when
// the program starts: the execution level it asks for, DPI and long-path
// awareness, and the common-controls 6 assembly the helper DLL's task dialog
// needs.
#include <string>

namespace tavik::pack {

enum class ExecutionLevel { AsInvoker, HighestAvailable, RequireAdministrator };
enum class DpiAwareness { Unaware, System, PerMonitor, PerMonitorV2 };

struct ManifestSettings {
    ExecutionLevel executionLevel = ExecutionLevel::AsInvoker;
    DpiAwareness dpiAwareness = DpiAwareness::Unaware;
    bool longPathAware = false;
    bool commonControls = false;
};

// UTF-8 XML, the same bytes for the same settings.
std::string manifestXml(const ManifestSettings& settings);

}  // namespace tavik::pack
