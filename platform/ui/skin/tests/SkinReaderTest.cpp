/*
 * Tests the reader on texts in memory and the cache on files in a temporary folder. The reader
 * tests compare a sample tree with its source and push each limit. The cache test follows one
 * folder through a hit, a failure that is later mended, refused names and a clear.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ui/skin/SkinCache.h"
#include "platform/ui/skin/SkinReader.h"

using namespace lumavo::ui;

namespace {

constexpr const char* kSampleSkin = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="800,572" caption="0,0,0,30" roundcorner="4,4">
  <Font id="0" name="WenQuanYi Micro Hei" size="12" default="true"/>
  <VerticalLayout bkcolor="0xFFFFFFFF">
    <Label name="title" text="登录" font="0" textcolor="0xFF000000"/>
    <Button name="closebtn" normalimage="file='close.png' corner='2,2,2,2'"/>
  </VerticalLayout>
</Window>)";

TEST(SkinReader, ReadsASampleSkinBack) {
    const SkinReadResult read = ReadSkin(kSampleSkin);
    ASSERT_TRUE(read.root) << read.error;
    const SkinNode& window = *read.root;
    EXPECT_EQ(window.name, "Window");
    EXPECT_EQ(window.AttributeOr("size", ""), "800,572");
    ASSERT_EQ(window.children.size(), 2u);
    EXPECT_EQ(window.children[0].name, "Font");
    const SkinNode& layout = window.children[1];
    ASSERT_EQ(layout.children.size(), 2u);
    EXPECT_EQ(*layout.children[0].Attribute("text"), "登录");
    EXPECT_EQ(layout.children[1].attributes[0], (std::pair<std::string, std::string>{"name", "closebtn"}));
    EXPECT_EQ(layout.children[1].Attribute("missing"), nullptr);
}

TEST(SkinReader, BrokenOrOversizedSkinsGiveNoRoot) {
    std::string deep;
    // This makes 300,000 bytes, so the 4096-byte limit below refuses it before any parsing; depth
    // has its own check at the end of the test.
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    std::string wide = "<Window>";
    // With the Window around them these are 31 elements in 257 bytes: within the size limit, over
    // the limit of 20 elements.
    for (int i = 0; i < 30; ++i) wide += "<Label/>";
    wide += "</Window>";
    const SkinLimits small{4096, 32, 20};
    const std::string cases[] = {
        "", "<Window>", "<Window></Label>", "no xml", std::string(5000, ' ') + "<Window/>",
        deep, wide,
    };
    for (const std::string& text : cases) {
        const SkinReadResult read = ReadSkin(text, small);
        EXPECT_FALSE(read.root) << text.substr(0, 40);
        EXPECT_FALSE(read.error.empty());
    }
    // Exactly at both limits: c lies at depth 2 and is the third element.
    EXPECT_TRUE(ReadSkin("<a><b><c/></b></a>", SkinLimits{4096, 2, 3}).root);
    // Ten elements would be allowed, so it is d at depth 3 that breaks a limit.
    EXPECT_FALSE(ReadSkin("<a><b><c><d/></c></b></a>", SkinLimits{4096, 2, 10}).root);
}

// Gives each test a real folder; the process id in its name keeps test programs that run at the
// same time apart.
class SkinCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("LUMAVO_TEST_TMP");
        m_dir = std::filesystem::path(base ? base : "/tmp") /
                ("skincache-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(m_dir / name) << text;
    }
    std::filesystem::path m_dir;
};

TEST_F(SkinCacheTest, ReadsOnceKeepsInsideTheFolderAndRetriesFailures) {
    Write("login.xml", kSampleSkin);
    Write("broken.xml", "<Window>");
    SkinCache cache(m_dir.string());
    const auto first = cache.Get("login.xml");
    ASSERT_TRUE(first);
    // Compares the pointers, not the contents: the second call must hand out the very same tree.
    EXPECT_EQ(cache.Get("login.xml"), first);

    EXPECT_FALSE(cache.Get("broken.xml"));
    EXPECT_NE(cache.LastError().find("broken.xml"), std::string::npos);
    Write("broken.xml", "<Window/>");
    // The same name now succeeds, which it could not if the failure had been remembered.
    EXPECT_TRUE(cache.Get("broken.xml"));

    for (const char* name : {"../login.xml", "/etc/hosts", "missing.xml", ""}) {
        EXPECT_FALSE(cache.Get(name)) << name;
    }
    cache.Clear();
    // `first` still owns the old tree, so the new one cannot land at the same address and a
    // different pointer proves a second read.
    EXPECT_NE(cache.Get("login.xml"), first);
}

}  // namespace
