/*
 * Maps four exact paths to two fixed HTML pages that share one template; other paths, such as
 * "/site/forum" without its last slash, give no page.
 */
#include "testing/http/SitePages.h"

namespace lumavo::doubles {

namespace {

// The title fills both the head and the heading. Neither argument is escaped, so both must already
// be valid HTML.
std::string Page(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head><meta charset=\"utf-8\"><title>" + title +
           "</title></head>\n<body>\n<h1>" + title + "</h1>\n" + body + "</body>\n</html>\n";
}

}  // namespace

std::optional<std::string> SitePage(const std::string& path) {
    if (path == "/site" || path == "/site/") {
        return Page("Lumavo官网",
                    "<p>欢迎使用Lumavo视频电话：用视频号和亲友面对面通话。</p>\n"
                    "<p>这是沙盒中的官网页面。</p>\n"
                    "<p><a href=\"/site/forum/\">Lumavo论坛</a></p>\n");
    }
    if (path == "/site/forum/" || path == "/site/bbs.php") {
        return Page("Lumavo论坛",
                    "<p>欢迎来到Lumavo论坛，在这里交流Lumavo的使用心得。</p>\n"
                    "<p>这是沙盒中的论坛页面。</p>\n"
                    "<p><a href=\"/site/\">返回Lumavo官网</a></p>\n");
    }
    return std::nullopt;
}

}  // namespace lumavo::doubles
