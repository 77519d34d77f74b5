// The executable's resources: the manifest the system applies at start and the icon group.
#include "test_support.h"

#include <windows.h>

#include <commctrl.h>

#include <vector>

namespace {

std::string resource_bytes(const wchar_t* name, const wchar_t* type) {
    HRSRC resource = FindResourceW(nullptr, name, type);
    if (resource == nullptr)
        return {};
    HGLOBAL loaded = LoadResource(nullptr, resource);
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (data == nullptr)
        return {};
    return std::string(static_cast<const char*>(data), SizeofResource(nullptr, resource));
}

void test_manifest() {
    const std::string manifest = resource_bytes(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /* RT_MANIFEST */);
    CHECK(!manifest.empty());
    const char* const required[] = {
        "level=\"asInvoker\"",
        "uiAccess=\"false\"",
        "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
        ">true</longPathAware>",
        "{e2011457-1546-43c5-a5fe-008deee3d3f0}", // Vista
        "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", // 7
        "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", // 8
        "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", // 8.1
        "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", // 10
    };
    for (const char* text : required) {
        if (manifest.find(text) == std::string::npos)
            check::fail(__FILE__, __LINE__, std::string("manifest lacks ") + text);
    }
}

void test_common_controls_dependency_is_applied() {
    // The system reads the manifest at start: with the Common Controls 6 dependency in force, the
    // process's activation context redirects comctl32.dll to that assembly. Without the manifest
    // there is no such redirection.
    ACTCTX_SECTION_KEYED_DATA data{};
    data.cbSize = sizeof data;
    CHECK(FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, L"comctl32.dll", &data));
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    CHECK(InitCommonControlsEx(&controls));
}

#pragma pack(push, 2)
struct GroupIconEntry {
    BYTE width;
    BYTE height;
    BYTE colour_count;
    BYTE reserved;
    WORD planes;
    WORD bit_count;
    DWORD bytes;
    WORD id;
};
struct GroupIconHeader {
    WORD reserved;
    WORD type;
    WORD count;
};
#pragma pack(pop)

void test_icon_group() {
    const std::string group = resource_bytes(L"IDI_APP_ICON", MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */);
    CHECK(group.size() >= sizeof(GroupIconHeader));
    if (group.size() < sizeof(GroupIconHeader))
        return;
    const auto* header = reinterpret_cast<const GroupIconHeader*>(group.data());
    CHECK_EQ(header->type, WORD(1));
    CHECK_EQ(header->count, WORD(5));
    CHECK_EQ(group.size(), sizeof(GroupIconHeader) + header->count * sizeof(GroupIconEntry));
    if (header->count != 5 || group.size() != sizeof(GroupIconHeader) + 5 * sizeof(GroupIconEntry))
        return;
    const auto* entries = reinterpret_cast<const GroupIconEntry*>(group.data() + sizeof(GroupIconHeader));
    const int sizes[] = {16, 32, 64, 128, 256};
    for (int i = 0; i < 5; ++i) {
        std::printf("  icon %d px\n", sizes[i]);
        CHECK_EQ(int(entries[i].width == 0 ? 256 : entries[i].width), sizes[i]);
        CHECK_EQ(int(entries[i].height == 0 ? 256 : entries[i].height), sizes[i]);
        CHECK_EQ(entries[i].bit_count, WORD(32));
        CHECK(!resource_bytes(MAKEINTRESOURCEW(entries[i].id), MAKEINTRESOURCEW(3) /* RT_ICON */).empty());

        // The system makes an icon of each size from the group.
        HICON icon = static_cast<HICON>(
            LoadImageW(GetModuleHandleW(nullptr), L"IDI_APP_ICON", IMAGE_ICON, sizes[i], sizes[i], 0));
        CHECK(icon != nullptr);
        if (icon == nullptr)
            continue;
        ICONINFO info{};
        CHECK(GetIconInfo(icon, &info));
        BITMAP bitmap{};
        if (info.hbmColor != nullptr && GetObjectW(info.hbmColor, sizeof bitmap, &bitmap)) {
            CHECK_EQ(int(bitmap.bmWidth), sizes[i]);
            CHECK_EQ(int(bitmap.bmBitsPixel), 32);
        } else {
            check::fail(__FILE__, __LINE__, "icon without colour bitmap");
        }
        if (info.hbmColor != nullptr)
            DeleteObject(info.hbmColor);
        if (info.hbmMask != nullptr)
            DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
}

} // namespace

int wmain() {
    check::run("manifest", test_manifest);
    check::run("common controls dependency is applied", test_common_controls_dependency_is_applied);
    check::run("icon group", test_icon_group);
    return check::finish();
}
