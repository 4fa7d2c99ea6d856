/*
 * Loads a small test library by its Windows name and checks the calls that work on modules: load,
 * free, find, exports and string resources. Further tests register strings and typed resources for
 * the program itself and look them up again. Module handles are counted and shared across the
 * process, so tests hold the library through an owner that frees it; a load left open would break
 * the test that expects the last free to unload it. Resources registered for the program are not
 * removed by the tests, so their ids must not clash.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/Debug.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Resources.h"
#include "testsupport/TempDir.h"

namespace {

using platform::kernel::DebugCapture;
using platform::kernel::ModuleFolderScope;

// The file on disk is libKernelTestStrings.so; the loader maps the .dll name to it.
constexpr const wchar_t* testLibrary = L"KernelTestStrings.dll";

// The text of a string in the pointer-and-length form of LoadStringW.
std::wstring stringOf(HMODULE module, UINT id) {
    LPCWSTR text = nullptr;
    // With a size of 0 LoadStringW stores a pointer to the resource text in the place given as the
    // buffer, hence the cast of the address of text. The length must come from the result, as the
    // text has no terminator.
    int length = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 ? std::wstring(text, length) : std::wstring();
}

// Owns one load of a library and gives it back on destruction. A failed load leaves a null handle,
// which tests check through get() and which is never freed.
class LoadedLibrary {
public:
    explicit LoadedLibrary(LPCWSTR name) : m_module(LoadLibraryW(name)) {}
    ~LoadedLibrary() {
        if (m_module != nullptr) {
            FreeLibrary(m_module);
        }
    }
    HMODULE get() const { return m_module; }

private:
    HMODULE m_module;
};

TEST(Modules, LibraryIsLoadedFromTheExecutablesFolderAndExportsItsStrings) {
    LoadedLibrary library(testLibrary);
    ASSERT_NE(library.get(), nullptr);
    EXPECT_EQ(stringOf(library.get(), 100), L"first");
    EXPECT_EQ(stringOf(library.get(), 101), L"Zweite \u00FCber");
    EXPECT_EQ(stringOf(library.get(), 65535), L"last");
    EXPECT_EQ(GetModuleHandleW(testLibrary), library.get());
    // GetProcAddress returns a generic function pointer, so it must be cast to the real signature,
    // here a function with no arguments that returns int, before it is called.
    auto answer = reinterpret_cast<int (*)()>(
        reinterpret_cast<void*>(GetProcAddress(library.get(), "kernelTestAnswer")));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
}

TEST(Modules, PointerFormGivesTheResourceTextWithoutATerminator) {
    LoadedLibrary library(testLibrary);
    LPCWSTR text = nullptr;
    ASSERT_EQ(LoadStringW(library.get(), 100, reinterpret_cast<LPWSTR>(&text), 0), 5);
    EXPECT_EQ(std::wstring(text, 5), L"first");
    // Asking again gives the very same text, not a copy.
    LPCWSTR again = nullptr;
    LoadStringW(library.get(), 100, reinterpret_cast<LPWSTR>(&again), 0);
    EXPECT_EQ(text, again);
}

TEST(Modules, BufferFormCopiesAndTerminatesWithinTheBuffer) {
    LoadedLibrary library(testLibrary);
    wchar_t buffer[4];
    // Filling the buffer first proves that the terminator found below was written by the call and
    // was not there by chance.
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    // Four places hold three characters and the terminator, so first is cut to fir. The result is
    // the number copied, not the full length of 5.
    EXPECT_EQ(LoadStringW(library.get(), 100, buffer, 4), 3);
    EXPECT_EQ(std::wstring(buffer), L"fir");
    wchar_t whole[16];
    EXPECT_EQ(LoadStringW(library.get(), 100, whole, 16), 5);
    EXPECT_EQ(std::wstring(whole), L"first");
}

TEST(Modules, AbsentAndEmptyStringsAreNotFound) {
    LoadedLibrary library(testLibrary);
    for (UINT id : {99u, 102u, 103u}) {
        // The error is cleared on each round, so that a code left by the previous id cannot
        // satisfy the check. An empty string gives the same result as an absent one.
        SetLastError(ERROR_SUCCESS);
        LPCWSTR text = nullptr;
        EXPECT_EQ(LoadStringW(library.get(), id, reinterpret_cast<LPWSTR>(&text), 0), 0) << id;
        EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND) << id;
    }
}

TEST(Modules, MissingLibraryGivesNullAndNoMessage) {
    // Collects debug output while it lives, which shows that a failed load is silent and reported
    // through the last error alone.
    DebugCapture debug;
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(LoadLibraryW(L"VXNowhere.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    EXPECT_TRUE(debug.text().empty());
}

TEST(Modules, NamesWithAFolderAreRefusedEvenWhenTheFileExists) {
    auto folder = platform::kernel::moduleFolder();
    // The file must be there, otherwise the refusals below could merely mean that nothing was
    // found.
    ASSERT_TRUE(std::filesystem::exists(folder / "libKernelTestStrings.so"));
    std::wstring absolute = (folder / "KernelTestStrings.dll").wstring();
    // Three ways to name a folder: an absolute path, a relative one with a backslash and a
    // relative one with forward slashes.
    for (std::wstring name : {absolute, std::wstring(L".\\KernelTestStrings.dll"),
                              std::wstring(L"../kernel/KernelTestStrings.dll")}) {
        EXPECT_EQ(LoadLibraryW(name.c_str()), nullptr) << name;
    }
}

TEST(Modules, LibrariesComeOnlyFromTheModuleFolder) {
    testsupport::TempDir dir;
    std::filesystem::copy_file(platform::kernel::moduleFolder() / "libKernelTestStrings.so",
                               dir.path() / "libVXOther.so");
    {
        // Makes the temporary folder the module folder until the block ends. The test library is
        // not in it, so its usual name fails here although it loads elsewhere. The library loaded
        // below is declared after the scope and is therefore freed before the folder changes back.
        ModuleFolderScope scope(dir.path());
        EXPECT_EQ(LoadLibraryW(testLibrary), nullptr);
        // The extension is matched without regard to case.
        LoadedLibrary other(L"VXOther.DLL");
        ASSERT_NE(other.get(), nullptr);
        EXPECT_EQ(stringOf(other.get(), 100), L"first");
    }
    // With the usual folder in force again, the copy in the temporary folder can no longer be
    // found.
    EXPECT_EQ(LoadLibraryW(L"VXOther.dll"), nullptr);
}

TEST(Modules, LoadsAreCountedAndTheLastFreeUnloads) {
    // Both loads give the same handle and raise its count to 2. The first free lowers it to 1 and
    // the library stays; the second lowers it to 0 and the name is no longer known.
    HMODULE first = LoadLibraryW(testLibrary);
    HMODULE second = LoadLibraryW(testLibrary);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_EQ(GetModuleHandleW(testLibrary), first);
    EXPECT_TRUE(FreeLibrary(second));
    EXPECT_EQ(GetModuleHandleW(testLibrary), nullptr);
    // A handle that has been fully released is refused with an error, and reading a string through
    // it finds nothing.
    EXPECT_FALSE(FreeLibrary(first));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    LPCWSTR text = nullptr;
    EXPECT_EQ(LoadStringW(first, 100, reinterpret_cast<LPWSTR>(&text), 0), 0);
}

TEST(Modules, UnknownExportIsNotFound) {
    LoadedLibrary library(testLibrary);
    EXPECT_EQ(GetProcAddress(library.get(), "noSuchExport"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
}

TEST(Modules, ProgramModuleHoldsTheStringsRegisteredForIt) {
    // Static storage keeps the table and its strings valid after the test returns, for as long as
    // the registration may refer to them.
    static constexpr STRING_RESOURCE strings[] = {stringResource(7001, L"own text")};
    static constexpr STRING_RESOURCE_TABLE table{0x0809, strings, 1};
    HMODULE program = GetModuleHandleW(nullptr);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(GetModuleHandleW(nullptr), program);
    ASSERT_TRUE(platform::kernel::registerStringTable(program, table));
    EXPECT_EQ(stringOf(program, 7001), L"own text");
    // A null instance handle reads the program's own strings.
    EXPECT_EQ(stringOf(nullptr, 7001), L"own text");
    // A library does not see them, nor the program the library's.
    LoadedLibrary library(testLibrary);
    EXPECT_EQ(stringOf(library.get(), 7001), L"");
    EXPECT_EQ(stringOf(program, 100), L"");
}

TEST(Resources, TypedResourcesAreKeptPerModuleTypeAndId) {
    using namespace platform::kernel;
    HMODULE program = GetModuleHandleW(nullptr);
    // Bitmap and icon share the id 300 on purpose, to show that the type is part of the key. One
    // is registered with the program's handle and looked up with null, the other the reverse way,
    // as both mean the program.
    ASSERT_TRUE(registerResource(program, resourceTypeBitmap, 300, {1, 2, 3}));
    ASSERT_TRUE(registerResource(nullptr, resourceTypeIcon, 300, {9}));
    auto bitmap = findResource(nullptr, resourceTypeBitmap, 300);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(std::vector<BYTE>(bitmap->begin(), bitmap->end()), (std::vector<BYTE>{1, 2, 3}));
    auto icon = findResource(program, resourceTypeIcon, 300);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->size(), 1u);
    EXPECT_FALSE(findResource(program, resourceTypeBitmap, 301));
    LoadedLibrary library(testLibrary);
    EXPECT_FALSE(findResource(library.get(), resourceTypeBitmap, 300));
}

TEST(Resources, ReRegisteringKeepsEarlierBytesReadable) {
    using namespace platform::kernel;
    ASSERT_TRUE(registerResource(nullptr, resourceTypeRcData, 77, {1, 1, 1, 1}));
    auto before = findResource(nullptr, resourceTypeRcData, 77);
    ASSERT_TRUE(registerResource(nullptr, resourceTypeRcData, 77, {2, 2}));
    auto after = findResource(nullptr, resourceTypeRcData, 77);
    ASSERT_TRUE(before && after);
    // Index 3 lies past the end of the two new bytes, so this read is valid only if the earlier
    // four bytes are still kept for those who hold them.
    EXPECT_EQ((*before)[3], 1);
    EXPECT_EQ(after->size(), 2u);
}

// A resource that is costly to make is made by its first lookup, once, whichever thread looks
// first; registering it makes nothing.
TEST(Resources, DeferredResourceIsMadeOnceByItsFirstLookup) {
    using namespace platform::kernel;
    std::atomic<int> made{0};
    // The maker refers to the local counter, so its one run must happen before this test returns;
    // the lookups below see to that.
    ASSERT_TRUE(registerDeferredResource(nullptr, resourceTypeBitmap, 310, [&] {
        ++made;
        return std::vector<BYTE>{4, 5, 6};
    }));
    EXPECT_EQ(made, 0);
    // All slots exist before the threads start, and each thread writes its own, so no lock is
    // needed and no slot moves.
    std::vector<std::optional<std::span<const BYTE>>> found(8);
    {
        // Leaving the block joins the threads, so the counter and the slots are read only after
        // every lookup has finished.
        std::vector<std::jthread> lookers;
        for (auto& slot : found) {
            lookers.emplace_back(
                [&slot] { slot = findResource(nullptr, resourceTypeBitmap, 310); });
        }
    }
    EXPECT_EQ(made, 1);
    for (const auto& bytes : found) {
        ASSERT_TRUE(bytes);
        EXPECT_EQ(std::vector<BYTE>(bytes->begin(), bytes->end()), (std::vector<BYTE>{4, 5, 6}));
    }
    // A handle that belongs to no module is refused at registration.
    EXPECT_FALSE(registerDeferredResource(reinterpret_cast<HMODULE>(0x1234), resourceTypeBitmap,
                                          310, [] { return std::vector<BYTE>{}; }));
}

// A maker may look up other resources of its module while it runs.
TEST(Resources, DeferredMakerMayLookUpOtherResources) {
    using namespace platform::kernel;
    ASSERT_TRUE(registerResource(nullptr, resourceTypeRcData, 311, {7}));
    // The maker of 312 calls findResource for 311 while the lookup of 312 is still running. A
    // plain lock held across the maker would block this thread on itself.
    ASSERT_TRUE(registerDeferredResource(nullptr, resourceTypeRcData, 312, [] {
        auto other = findResource(nullptr, resourceTypeRcData, 311);
        return other ? std::vector<BYTE>(other->begin(), other->end()) : std::vector<BYTE>{};
    }));
    auto bytes = findResource(nullptr, resourceTypeRcData, 312);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::vector<BYTE>(bytes->begin(), bytes->end()), (std::vector<BYTE>{7}));
}

TEST(Resources, IntegerResourceNames) {
    // A number below 65536 travels in the pointer itself. Such a pointer must not be read as text,
    // so it is told apart from a real name before use; a real name yields no id.
    EXPECT_TRUE(IS_INTRESOURCE(MAKEINTRESOURCEW(130)));
    EXPECT_EQ(platform::kernel::resourceIdOf(MAKEINTRESOURCEW(130)), 130u);
    EXPECT_FALSE(platform::kernel::resourceIdOf(L"NAMED"));
}

}  // namespace
