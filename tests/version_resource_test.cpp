// What Windows shows about greatest.exe (Explorer's Details tab, Task Manager), read from
// the built program as they read it: through the version API.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The program's version resource, or nothing when it has none.
std::vector<char> version_resource() {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(GREATEST_PROGRAM, &ignored);
    std::vector<char> block(size);
    if (size == 0 || !GetFileVersionInfoA(GREATEST_PROGRAM, 0, size, block.data())) block.clear();
    return block;
}

// One value of the U.S. English string table, or "(none)".
std::string string_value(std::vector<char>& block, const char* name) {
    const std::string path = std::string("\\StringFileInfo\\040904B0\\") + name;
    char* text = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), path.c_str(), reinterpret_cast<void**>(&text), &length) || length == 0)
        return "(none)";
    return std::string(text, length - 1);  // less the terminating zero
}

TEST(version_resource, names_the_program_its_version_and_licence) {
    std::vector<char> block = version_resource();
    ASSERT_FALSE(block.empty()) << GREATEST_PROGRAM << " has no version resource";
    EXPECT_EQ(string_value(block, "ProductName"), "greatest");
    EXPECT_EQ(string_value(block, "ProductVersion"), GREATEST_VERSION);
    EXPECT_EQ(string_value(block, "FileVersion"), GREATEST_VERSION);
    EXPECT_EQ(string_value(block, "FileDescription"), GREATEST_DESCRIPTION);
    EXPECT_EQ(string_value(block, "OriginalFilename"), "greatest.exe");
    EXPECT_NE(string_value(block, "LegalCopyright").find("MIT License"), std::string::npos);
}

TEST(version_resource, fixed_part_holds_the_numeric_version) {
    std::vector<char> block = version_resource();
    ASSERT_FALSE(block.empty());
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(GREATEST_VERSION_MINOR, GREATEST_VERSION_MAJOR));
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(0, GREATEST_VERSION_PATCH));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

}  // namespace
