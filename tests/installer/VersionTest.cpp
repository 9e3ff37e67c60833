// The version resources of everything we ship or run at setup: their texts are English and are
// declared so (translation 0x0409 and its block, the resource itself English),
// which is what Explorer's Details tab reads for "Language".
#include "switch/common/UniqueHandle.h"
#include "tests/installer/Setup.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace installer_test;
using namespace testing_support;

namespace
{
constexpr WORD kEnglishUs = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
constexpr WORD kUnicode = 1200;
constexpr WORD kWesternEuropean = 1252;

BOOL CALLBACK AddLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR found)
{
    reinterpret_cast<std::vector<WORD>*>(found)->push_back(language);
    return TRUE;
}
} // namespace

TEST(VersionResources, DeclareTheirEnglishTextsAsEnglish)
{
    struct Case
    {
        std::wstring file;
        WORD codePage;
    };
    // NSIS writes the setup's texts in the code page of its English language file.
    const Case cases[] = {{BinDir() + L"Switch.exe", kUnicode},
                          {BinDir() + L"Pivra.exe", kUnicode},
                          {BinDir() + L"PanelhopKey.exe", kUnicode},
                          {BinDir() + L"Uninstall.exe", kUnicode},
                          {BinDir() + L"UserStart.exe", kUnicode},
                          {BinDir() + L"CloseRunning.exe", kUnicode},
                          {SetupPath(), kWesternEuropean}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Utf8(c.file));
        DWORD ignored = 0;
        std::vector<BYTE> info(::GetFileVersionInfoSizeW(c.file.c_str(), &ignored));
        ASSERT_FALSE(info.empty());
        ASSERT_TRUE(::GetFileVersionInfoW(c.file.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
        WORD* translation = nullptr;
        UINT size = 0;
        ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                                     reinterpret_cast<void**>(&translation), &size));
        ASSERT_EQ(2 * sizeof(WORD), size) << "one translation";
        EXPECT_EQ(kEnglishUs, translation[0]);
        EXPECT_EQ(c.codePage, translation[1]);
        wchar_t block[64] = {};
        ::swprintf_s(block, L"\\StringFileInfo\\%04x%04x\\ProductName", kEnglishUs, c.codePage);
        wchar_t* product = nullptr;
        ASSERT_TRUE(::VerQueryValueW(info.data(), block, reinterpret_cast<void**>(&product), &size))
            << Utf8(block);
        EXPECT_STREQ(L"Tovari Panelhop", product);

        UniqueModule module(::LoadLibraryExW(c.file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
        ASSERT_TRUE(module);
        std::vector<WORD> languages;
        ::EnumResourceLanguagesW(module.get(), RT_VERSION, MAKEINTRESOURCEW(VS_VERSION_INFO), AddLanguage,
                                 reinterpret_cast<LONG_PTR>(&languages));
        EXPECT_EQ(std::vector<WORD>{kEnglishUs}, languages) << "the resource's own language";
    }
}
