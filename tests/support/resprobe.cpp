// resprobe <file>
// Test support: prints, one fact a line in UTF-8, what Windows itself reads
// from a file's resources: the version resource through the version API, the
// icon group and its images through the resource loader and the icon
// functions, and the manifest (resource 1) as an activation context: its run
// level, its window settings, and the comctl32 a process loads inside it.
#include <windows.h>
#include <shlwapi.h>

#include <string>
#include <vector>

#include "common/win/Handles.h"

namespace {

using tavik::UniqueLibrary;
using UniqueIcon = tavik::UniqueResource<tavik::NullIsInvalid<HICON, &::DestroyIcon>>;
using UniqueBitmap = tavik::UniqueResource<tavik::NullIsInvalid<HBITMAP, &::DeleteObject>>;

// Traits that let UniqueResource own an activation context. CreateActCtxW reports failure with
// INVALID_HANDLE_VALUE, so that is the invalid value. isValid also rejects null, and close
// releases the context through ReleaseActCtx.
struct ActivationContextTraits {
    using Handle = HANDLE;
    static HANDLE invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static bool isValid(HANDLE h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void close(HANDLE h) noexcept { ::ReleaseActCtx(h); }
};
using UniqueActivationContext = tavik::UniqueResource<ActivationContextTraits>;

// Writes one line as UTF-8 bytes straight to the standard output handle. The first
// WideCharToMultiByte call only measures the result and the second fills it in. The appended
// newline means the text is never empty, so the size is never zero.
void print(const std::wstring& line) {
    const std::wstring withEnd = line + L"\n";
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, withEnd.data(), static_cast<int>(withEnd.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, withEnd.data(), static_cast<int>(withEnd.size()), utf8.data(), size, nullptr,
                        nullptr);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

std::wstring number(unsigned long long value) { return std::to_wstring(value); }

// Fixed-width lowercase hex, most significant nibble first; bits above digits*4 are dropped. For
// example, value 0x409 with 4 digits walks i = 3..0 and gives "0409".
std::wstring hex(unsigned long value, int digits) {
    std::wstring text;
    for (int i = digits; i-- > 0;) text += L"0123456789abcdef"[(value >> (4 * i)) & 0xF];
    return text;
}

std::wstring modulePath(HMODULE module) {
    std::wstring path(MAX_PATH * 4, L'\0');
    // GetModuleFileNameW returns the number of characters copied, without the terminator, so
    // resizing trims the padding; a failure returns 0 and leaves an empty path.
    path.resize(GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

std::wstring dotted(DWORD high, DWORD low) {
    return number(HIWORD(high)) + L"." + number(LOWORD(high)) + L"." + number(HIWORD(low)) + L"." + number(LOWORD(low));
}

// Sizes and reads the whole version block, then asks it for three things: the fixed info at the
// root "\\", the first translation, and the standard strings stored under that translation's key.
void probeVersion(const std::wstring& file) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0) return print(L"version-info none " + number(GetLastError()));
    std::vector<unsigned char> info(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, info.data()))
        return print(L"version-info unreadable " + number(GetLastError()));
    void* value = nullptr;
    UINT length = 0;
    // The length check guarantees the whole VS_FIXEDFILEINFO lies inside the returned value before
    // its fields are read.
    if (VerQueryValueW(info.data(), L"\\", &value, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
        const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
        print(L"file-version " + dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS));
        print(L"product-version " + dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS));
        print(L"file-os 0x" + hex(fixed->dwFileOS, 8) + L" file-type " + number(fixed->dwFileType));
    }
    // Each translation is two WORDs, language then code page, so fewer than 4 bytes means none;
    // only the first pair is used.
    if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", &value, &length) || length < 4)
        return print(L"translation none");
    const auto* translation = static_cast<const WORD*>(value);
    // The string table key is language then code page as eight hex digits. For example, 0x0409 and
    // 0x04b0 give "040904b0".
    const std::wstring table = hex(translation[0], 4) + hex(translation[1], 4);
    print(L"translation " + table);
    for (const wchar_t* name : {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName", L"LegalCopyright",
                                L"OriginalFilename", L"ProductName", L"ProductVersion"}) {
        const std::wstring path = L"\\StringFileInfo\\" + table + L"\\" + name;
        // A string the table does not hold is skipped without a line.
        if (VerQueryValueW(info.data(), path.c_str(), &value, &length))
            print(std::wstring(L"string ") + name + L"=" + static_cast<const wchar_t*>(value));
    }
}

// A view into the loaded module's resource data; it stays valid only while the module stays
// loaded, and null data means the resource was not found.
struct ResourceBytes {
    const unsigned char* data = nullptr;
    DWORD size = 0;
};

// Find, load, lock. A failed find or load returns an empty view, and the size comes from
// SizeofResource, not from the locked data.
ResourceBytes resourceOf(HMODULE module, const wchar_t* name, const wchar_t* type) {
    HRSRC found = FindResourceW(module, name, type);
    if (found == nullptr) return {};
    HGLOBAL loaded = LoadResource(module, found);
    if (loaded == nullptr) return {};
    return {static_cast<const unsigned char*>(LockResource(loaded)), SizeofResource(module, found)};
}

// Whether the icon functions make an icon of the image, and how large.
std::wstring createdIcon(const ResourceBytes& image) {
    // TRUE asks for an icon rather than a cursor, and 0x00030000 is the format version the call
    // takes. Zero sizes without LR_DEFAULTSIZE keep the image's own size, so the reported size is
    // the image's.
    UniqueIcon icon(CreateIconFromResourceEx(const_cast<unsigned char*>(image.data), image.size, TRUE, 0x00030000, 0, 0,
                                             LR_DEFAULTCOLOR));
    if (!icon) return L"not created " + number(GetLastError());
    ICONINFO parts{};
    if (!GetIconInfo(icon.get(), &parts)) return L"created, no icon info";
    // GetIconInfo hands back new bitmaps the caller must delete, so both are owned here even when
    // only one is measured.
    UniqueBitmap colour(parts.hbmColor);
    UniqueBitmap mask(parts.hbmMask);
    BITMAP bitmap{};
    // An icon without a colour bitmap is monochrome, and its mask holds both halves, so its
    // reported height is twice the icon's.
    GetObjectW(colour ? colour.get() : mask.get(), sizeof bitmap, &bitmap);
    return L"created " + number(bitmap.bmWidth) + L"x" + number(bitmap.bmHeight);
}

// Enumeration callback that returns FALSE to stop after the first name. It stores that name's
// number through the LONG_PTR, or 0 when the name is a string, so a string-named first group reads
// as none.
BOOL CALLBACK firstNumberedName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR first) {
    *reinterpret_cast<WORD*>(first) = IS_INTRESOURCE(name) ? LOWORD(reinterpret_cast<ULONG_PTR>(name)) : 0;
    return FALSE;
}

void probeIcon(const std::wstring& file) {
    // As a data file the module is mapped for its resources only; none of its code runs.
    UniqueLibrary module(LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (!module) return print(L"icon-group unloadable " + number(GetLastError()));
    // The first group is the one the shell shows for the file.
    WORD firstGroup = 0;
    EnumResourceNamesW(module.get(), RT_GROUP_ICON, firstNumberedName, reinterpret_cast<LONG_PTR>(&firstGroup));
    if (firstGroup == 0) return print(L"icon-group none");
    const ResourceBytes group = resourceOf(module.get(), MAKEINTRESOURCEW(firstGroup), RT_GROUP_ICON);
    // The group header is 6 bytes (reserved, type, count), and the count sits at offset 4.
    if (group.data == nullptr || group.size < 6) return print(L"icon-group unreadable " + number(GetLastError()));
    const WORD count = *reinterpret_cast<const WORD*>(group.data + 4);
    print(L"icon-group " + number(firstGroup) + L" of " + number(count) + L" images");
    // Group entries are 14 bytes: width, height, colours, reserved, planes, bit count at 6, byte
    // size at 8 and image id at 12. The loop stops where an entry would pass the resource's end.
    // For example, a 34-byte group yields at most 2 entries whatever its count says.
    for (WORD i = 0; i < count && 6u + 14u * (i + 1u) <= group.size; ++i) {
        const unsigned char* entry = group.data + 6 + 14 * i;
        const WORD bits = *reinterpret_cast<const WORD*>(entry + 6);
        const DWORD bytes = *reinterpret_cast<const DWORD*>(entry + 8);
        const WORD id = *reinterpret_cast<const WORD*>(entry + 12);
        const ResourceBytes image = resourceOf(module.get(), MAKEINTRESOURCEW(id), RT_ICON);
        // A width or height byte of 0 stands for 256.
        const std::wstring width = number(entry[0] == 0 ? 256 : entry[0]);
        const std::wstring height = number(entry[1] == 0 ? 256 : entry[1]);
        // The size the group states and the size the RT_ICON resource really has are both printed,
        // so a mismatch shows.
        print(L"icon " + number(id) + L": " + width + L"x" + height + L" " + number(bits) + L" bit " + number(bytes) +
              L" bytes, resource " + (image.data ? number(image.size) + L" bytes, " + createdIcon(image) : L"missing"));
    }
}

using QueryActCtxSettingsFn = BOOL(WINAPI*)(DWORD, HANDLE, PCWSTR, PCWSTR, PWSTR, SIZE_T, SIZE_T*);

void printSetting(HANDLE context, const wchar_t* nameSpace, const wchar_t* name) {
    // Looked up at run time and only once (static), because kernel32 may not export it; without it
    // every setting prints "unqueryable". A setting the call does not return prints no line.
    static const auto query = reinterpret_cast<QueryActCtxSettingsFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "QueryActCtxSettingsW")));
    if (query == nullptr) return print(std::wstring(L"setting ") + name + L" unqueryable");
    wchar_t value[256] = {};
    SIZE_T written = 0;
    if (query(0, context, nameSpace, name, value, 256, &written))
        print(std::wstring(L"setting ") + name + L"=" + value);
}

// Activates the context only around LoadLibraryW, so the loader resolves comctl32 through the
// manifest's dependencies. The printed version and path then show which copy the manifest selects.
void printCommonControls(HANDLE context) {
    ULONG_PTR cookie = 0;
    if (!ActivateActCtx(context, &cookie)) return print(L"comctl32 not activated " + number(GetLastError()));
    // Loaded for good: the probe ends right after, and this module is what it reports.
    HMODULE comctl32 = LoadLibraryW(L"comctl32.dll");
    DeactivateActCtx(0, cookie);
    if (comctl32 == nullptr) return print(L"comctl32 not loaded " + number(GetLastError()));
    const auto getVersion =
        reinterpret_cast<DLLGETVERSIONPROC>(reinterpret_cast<void*>(GetProcAddress(comctl32, "DllGetVersion")));
    DLLVERSIONINFO version{};
    // DllGetVersion reads cbSize to know which structure it fills, so it must be set first.
    version.cbSize = sizeof version;
    if (getVersion == nullptr || FAILED(getVersion(&version))) return print(L"comctl32 without version");
    print(L"comctl32 " + number(version.dwMajorVersion) + L"." + number(version.dwMinorVersion) + L" " +
          modulePath(comctl32));
}

// The assemblies the context resolved, the manifest itself first.
void printAssemblies(HANDLE context) {
    // The detailed records carry their texts behind them.
    std::vector<unsigned char> details(4096);
    SIZE_T written = 0;
    if (!QueryActCtxW(0, context, nullptr, ActivationContextDetailedInformation, details.data(), details.size(),
                      &written))
        return print(L"assemblies unqueryable " + number(GetLastError()));
    // Assembly indices for the per-assembly query run from 1 to this count.
    const DWORD count =
        reinterpret_cast<const ACTIVATION_CONTEXT_DETAILED_INFORMATION*>(details.data())->ulAssemblyCount;
    for (DWORD index = 1; index <= count; ++index) {
        // Each assembly gets a fresh buffer; one whose query fails, for instance because its
        // record does not fit, is skipped without a line.
        std::vector<unsigned char> buffer(4096);
        if (!QueryActCtxW(0, context, &index, AssemblyDetailedInformationInActivationContext, buffer.data(),
                          buffer.size(), &written))
            continue;
        const auto* assembly = reinterpret_cast<const ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION*>(buffer.data());
        // The identity text points into buffer, so it is used before the buffer goes out of scope.
        const wchar_t* identity = assembly->lpAssemblyEncodedAssemblyIdentity;
        print(L"assembly " + number(index) + L" " + (identity != nullptr ? identity : L"(none)"));
    }
}

// Builds the activation context from the file's manifest resource 1. If that resource is missing
// or cannot be parsed, it prints "manifest none" with the error. The comctl32 check runs last
// because it loads a module into this process.
void probeManifest(const std::wstring& file) {
    ACTCTXW request{};
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = file.c_str();
    request.lpResourceName = MAKEINTRESOURCEW(1);
    UniqueActivationContext context(CreateActCtxW(&request));
    if (!context) return print(L"manifest none " + number(GetLastError()));
    ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION runLevel{};
    SIZE_T written = 0;
    if (QueryActCtxW(0, context.get(), nullptr, RunlevelInformationInActivationContext, &runLevel, sizeof runLevel,
                     &written))
        print(L"run-level " + number(runLevel.RunLevel) + L" ui-access " + number(runLevel.UiAccess));
    else
        print(L"run-level unqueryable " + number(GetLastError()));
    // dpiAware belongs to the 2005 settings namespace, while dpiAwareness and longPathAware belong
    // to the 2016 one; a wrong namespace finds nothing.
    const wchar_t* settings2005 = L"http://schemas.microsoft.com/SMI/2005/WindowsSettings";
    const wchar_t* settings2016 = L"http://schemas.microsoft.com/SMI/2016/WindowsSettings";
    printSetting(context.get(), settings2005, L"dpiAware");
    printSetting(context.get(), settings2016, L"dpiAwareness");
    printSetting(context.get(), settings2016, L"longPathAware");
    printAssemblies(context.get());
    printCommonControls(context.get());
}

}  // namespace

// Exit code 2 means bad usage or a path that cannot be resolved; otherwise the code is 0 even when
// a probe printed a failure line.
int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        print(L"usage: resprobe <file>");
        return 2;
    }
    wchar_t full[MAX_PATH * 4];
    // A full path gives every API the same file; a bare name passed to LoadLibraryExW would go
    // through the library search order instead.
    if (GetFullPathNameW(argv[1], MAX_PATH * 4, full, nullptr) == 0) return 2;
    probeVersion(full);
    probeIcon(full);
    probeManifest(full);
    return 0;
}
