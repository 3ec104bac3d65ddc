// The product site's pages that the double serves to a browser.
#include <gtest/gtest.h>

#include "testing/http/HttpServiceDouble.h"
#include "testing/http/tests/ServiceClient.h"

namespace {

// Fetches each path of a table from a freshly started double and checks the reply. The checks are
// EXPECT, so a failing row does not stop the later ones, and each message names its path.
TEST(SitePagesTest, TheOfficialSiteAndTheForumAreChinesePagesNamingLumavo) {
    lumavo::doubles::HttpServiceDouble service;
    lumavo::doubles::testing::ServiceClient client(service.BaseUrl());
    const struct {
        const char* path;
        int status;
        // Null marks a row where only the status is checked, as for the 404.
        const char* title;
    } cases[] = {
        {"/site", 200, "<title>Lumavo官网</title>"},
        {"/site/", 200, "<title>Lumavo官网</title>"},
        {"/site/forum/", 200, "<title>Lumavo论坛</title>"},
        {"/site/bbs.php", 200, "<title>Lumavo论坛</title>"},  // the address the client's menu opens
        {"/site/other", 404, nullptr},
    };
    for (const auto& c : cases) {
        // Reset for each row, so a status from the row before cannot pass for this one.
        int status = 0;
        std::string type;
        const std::string page = client.Get(c.path, &status, &type);
        EXPECT_EQ(status, c.status) << c.path;
        if (!c.title) continue;
        EXPECT_EQ(type, "text/html; charset=utf-8") << c.path;
        EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos) << c.path;
        EXPECT_NE(page.find(c.title), std::string::npos) << c.path << "\n" << page;
    }
}

}  // namespace
