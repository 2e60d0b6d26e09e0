// Which names in the temporary base are run directories, and which
// placeholder file marks each: the sweep removes nothing else.
#include "launcher/core/RunDirectoryNames.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tavik::path {
namespace {

TEST(RunDirectoryNames, OnlyTheLaunchersOwnNamesLeadToAPlaceholder) {
    struct Case {
        const char* name;
        std::optional<std::string> placeholder;
    };
    const Case cases[] = {
        {"tvk1A2F.tmp_dir1765432100", "tvk1A2F.tmp"},
        {"tvk12345_dir7", "tvk12345"},                       // the random fall-back name has no extension
        {"tvk3.tmp_dir-2147483648", "tvk3.tmp"},             // seconds past 2038 print negative
        {"tvk_dir_x.tmp_dir12", "tvk_dir_x.tmp"},            // the last "_dir" ends the placeholder
        {"tvk1.tmp_dir", std::nullopt},                      // no seconds
        {"tvk1.tmp_dir12a", std::nullopt},
        {"tvk1.tmp_dir-", std::nullopt},
        {"tvk_dir12", std::nullopt},                         // a placeholder needs more than the prefix
        {"tvk1.tmp_dir12.bak", std::nullopt},
        {"other.tmp_dir12", std::nullopt},
        {"TVK1.tmp_dir12", std::nullopt},                    // the system keeps the prefix as given
        {"xtvk1.tmp_dir12", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(placeholderOfRunDirectory(c.name), c.placeholder);
    }
}

}  // namespace
}  // namespace tavik::path
