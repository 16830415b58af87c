// The version is written once, in the build's project line; the program,
// its manual page and its README say the same.
#include "core/util/program_version.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace orvelune {
namespace {

std::string text_of(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ProgramVersion, TheProgramItsManualAndItsReadmeSayTheBuildsVersion) {
    EXPECT_EQ(program_version(), PROJECT_VERSION_TEXT);
    const std::string manual = text_of(SOURCE_DIR "/docs/orvelune.1");
    EXPECT_NE(manual.find("\"Orvelune " PROJECT_VERSION_TEXT "\""), std::string::npos) << "docs/orvelune.1's .TH line";
    const std::string readme = text_of(SOURCE_DIR "/README.md");
    ASSERT_NE(readme.find("orvelune_"), std::string::npos);
    for (size_t at = readme.find("orvelune_"); at != std::string::npos; at = readme.find("orvelune_", at + 1)) {
        const std::string named = readme.substr(at, readme.find_first_of(" \n`", at) - at);
        if (named.find("_amd64.deb") == std::string::npos) continue;
        EXPECT_EQ(named, "orvelune_" PROJECT_VERSION_TEXT "_amd64.deb") << "README.md";
    }
}

}  // namespace
}  // namespace orvelune
