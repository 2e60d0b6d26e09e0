/*
 * Builds the application manifest as XML text, one section at a time: the requested execution
 * level inside trustInfo, the fixed compatibility list, a windowsSettings block only when DPI or
 * long-path settings need one, and the common-controls dependency only when asked for. Each helper
 * returns a complete indented fragment that ends in a newline, so manifestXml only joins them in a
 * fixed order.
 */
#include "tools/pack/Manifest.h"

namespace tavik::pack {
namespace {

const char* levelName(ExecutionLevel level) {
    switch (level) {
        case ExecutionLevel::HighestAvailable:
            return "highestAvailable";
        case ExecutionLevel::RequireAdministrator:
            return "requireAdministrator";
        case ExecutionLevel::AsInvoker:
            break;
    }
    // AsInvoker, and any value outside the enum, fall through to here, so the level attribute is
    // never empty.
    return "asInvoker";
}

// dpiAware for the systems before Windows 10 1607, dpiAwareness for the later
// ones, which read it first and fall back through its list.
std::string dpiSettings(DpiAwareness awareness) {
    const std::string v2005 = R"(xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings")";
    const std::string v2016 = R"(xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings")";
    switch (awareness) {
        case DpiAwareness::System:
            return "      <dpiAware " + v2005 + ">true</dpiAware>\n";
        case DpiAwareness::PerMonitor:
            return "      <dpiAware " + v2005 + ">true/pm</dpiAware>\n      <dpiAwareness " + v2016 +
                   ">PerMonitor</dpiAwareness>\n";
        case DpiAwareness::PerMonitorV2:
            return "      <dpiAware " + v2005 + ">true/pm</dpiAware>\n      <dpiAwareness " + v2016 +
                   ">PerMonitorV2, PerMonitor</dpiAwareness>\n";
        case DpiAwareness::Unaware:
            break;
    }
    // Unaware gives an empty fragment, which lets windowsSettings leave out the whole block.
    return "";
}

std::string windowsSettings(const ManifestSettings& settings) {
    std::string inner = dpiSettings(settings.dpiAwareness);
    if (settings.longPathAware)
        inner +=
            R"(      <longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>)"
            "\n";
    // With neither DPI awareness nor long paths requested, the application element is left out
    // entirely instead of being written empty.
    if (inner.empty()) return "";
    return "  <application xmlns=\"urn:schemas-microsoft-com:asm.v3\">\n    <windowsSettings>\n" + inner +
           "    </windowsSettings>\n  </application>\n";
}

// The systems the launcher is written for; without them Windows 8.1 and later
// report themselves as Windows 8 to the program.
constexpr const char* kCompatibility = R"(  <compatibility xmlns="urn:schemas-microsoft-com:compatibility.v1">
    <application>
      <supportedOS Id="{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"/>
      <supportedOS Id="{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"/>
      <supportedOS Id="{1f676c76-80e1-4239-95bb-83d0f6d0da78}"/>
      <supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>
    </application>
  </compatibility>
)";

constexpr const char* kCommonControls = R"(  <dependency>
    <dependentAssembly>
      <assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0" processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"/>
    </dependentAssembly>
  </dependency>
)";

}  // namespace

std::string manifestXml(const ManifestSettings& settings) {
    std::string xml = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <trustInfo xmlns="urn:schemas-microsoft-com:asm.v3">
    <security>
      <requestedPrivileges>
        <requestedExecutionLevel level=")";
    xml += levelName(settings.executionLevel);
    // The opening quote ends the level attribute started in the text above, and uiAccess is always
    // written as false.
    xml += R"(" uiAccess="false"/>
      </requestedPrivileges>
    </security>
  </trustInfo>
)";
    xml += kCompatibility;
    xml += windowsSettings(settings);
    // The dependency follows compatibility and windowsSettings, so the elements appear in the same
    // order for every combination of settings.
    if (settings.commonControls) xml += kCommonControls;
    return xml + "</assembly>\n";
}

}  // namespace tavik::pack
