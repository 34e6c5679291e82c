// The manifests that Windows reads from the two programs when it starts
// them: resource 1 of type RT_MANIFEST, read here from the built files.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace strakel::cli::test {
namespace {

// The program's start-up manifest, or "" when it has none.
std::string ManifestOf(const char* program) {
    HMODULE module = LoadLibraryExA(program, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr) {
        ADD_FAILURE() << "cannot load " << program << ": error " << GetLastError();
        return {};
    }
    std::string text;
    if (HRSRC found = FindResourceA(module, CREATEPROCESS_MANIFEST_RESOURCE_ID, RT_MANIFEST)) {
        HGLOBAL loaded = LoadResource(module, found);
        const DWORD size = SizeofResource(module, found);
        if (loaded != nullptr && size > 0) text.assign(static_cast<const char*>(LockResource(loaded)), size);
    }
    FreeLibrary(module);
    return text;
}

// The text of the element NAME inside the application's windowsSettings,
// which is where Windows looks for it, or "" when it is not there.
std::string WindowsSetting(const std::string& manifest, const std::string& element) {
    const auto settings = manifest.find("<windowsSettings>");
    const auto settingsEnd = manifest.find("</windowsSettings>");
    if (settings == std::string::npos || settingsEnd == std::string::npos) return {};
    const auto start = manifest.find('<' + element + ' ', settings);
    if (start == std::string::npos || start > settingsEnd) return {};
    const auto open = manifest.find('>', start);
    const auto close = manifest.find("</" + element + '>', open);
    if (open == std::string::npos || close == std::string::npos || close > settingsEnd) return {};
    return manifest.substr(start, close - start);
}

struct ProgramCase {
    const char* Name;
    const char* Path;
};

class ProgramManifest : public ::testing::TestWithParam<ProgramCase> {};

// Long paths: without this setting Windows 10 and later cut every path at
// MAX_PATH, whatever the program passes.
TEST_P(ProgramManifest, DeclaresLongPathsAndRunsAsInvoker) {
    const std::string manifest = ManifestOf(GetParam().Path);
    ASSERT_FALSE(manifest.empty()) << GetParam().Path << " has no start-up manifest";
    EXPECT_EQ(WindowsSetting(manifest, "longPathAware"),
              "<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true")
        << manifest;
    EXPECT_NE(manifest.find("<application xmlns=\"urn:schemas-microsoft-com:asm.v3\">"), std::string::npos);
    EXPECT_NE(manifest.find("<requestedExecutionLevel level=\"asInvoker\""), std::string::npos) << manifest;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(BothPrograms, ProgramManifest,
                         ::testing::Values(ProgramCase{"Window", STRAKEL_WINDOW_PATH},
                                           ProgramCase{"CommandLine", STRAKEL_CLI_PATH}),
                         [](const ::testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.Name); });
// clang-format on

}  // namespace
}  // namespace strakel::cli::test
