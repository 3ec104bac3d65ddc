/*
 * Builds archives from files in a temporary folder and reads them back with unzip to check
 * entries, attributes, times and file mode. A trace sink collects the lines written meanwhile, so
 * that the tests can also check what was reported. The cases cover a mixed list of paths, files
 * that change between the two passes, and an archive that can't be created.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <ctime>
#include <random>

#include "tools/common/CompressFiles.h"
#include "tools/common/FileSizes.h"
#include "tools/common/Trace.h"
#include "tools/common/tests/ToolTestSupport.h"

namespace lumavo::tools {
namespace {

using testing::ReadZip;
using testing::TempFolder;
using testing::WriteFile;

// The fixed seed gives the same bytes on every run. Random data hardly compresses, so the deflated
// entry stays large too.
std::string RandomBytes(size_t n) {
    std::mt19937 gen(7);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen());
    return s;
}

class CompressFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetTraceSink([this](std::string_view line) { m_traces.emplace_back(line); });
    }
    // The sink holds a pointer to this fixture and must be gone before the fixture is destroyed.
    void TearDown() override { SetTraceSink({}); }

    bool Traced(const std::string& line) const {
        return std::find(m_traces.begin(), m_traces.end(), line) != m_traces.end();
    }

    TempFolder m_dir;
    std::vector<std::string> m_traces;
};

TEST_F(CompressFilesTest, PacksPresentFilesInListOrderAsPlainDeflateEntries) {
    // 5000 bytes are more than one 1024-byte block and no multiple of it, so the copy loop has to
    // handle a partial last block.
    const std::string big = RandomBytes(5000);
    WriteFile(m_dir / "logs/b.log", big);
    WriteFile(m_dir / "logs/a.txt", "hello\r\n");
    WriteFile(m_dir / "logs/empty.txt", "");
    // Nobody writes to this FIFO: a blocking open would hang the test.
    ASSERT_EQ(::mkfifo((m_dir / "logs/fifo.log").c_str(), 0600), 0);
    std::filesystem::create_directories(m_dir / "logs/folder.log");
    const std::vector<std::string> paths = {m_dir / "logs/b.log",      m_dir / "logs/missing.log",
                                            m_dir / "logs/fifo.log",   m_dir / "logs/a.txt",
                                            m_dir / "logs/folder.log", m_dir / "logs/empty.txt"};
    // 5000 + 7 + 0 for the three regular files; the missing path, the FIFO and the folder add
    // nothing.
    EXPECT_EQ(GetTotalFileSize(paths), 5007u);
    EXPECT_EQ(GetTotalFileSize({}), 0u);

    const std::string archive = m_dir / "out.zip";
    WriteFile(archive, "an earlier archive");
    // A wider mode on the earlier archive shows that replacing it narrows the mode to 0600 instead
    // of keeping the old one.
    ASSERT_EQ(::chmod(archive.c_str(), 0644), 0);
    ASSERT_TRUE(CompressFiles(archive, paths, {"SIP SDK dump file", {}}));
    struct stat archiveStat {};
    ASSERT_EQ(::stat(archive.c_str(), &archiveStat), 0);
    EXPECT_EQ(archiveStat.st_mode & 0777, 0600u);  // dumps and logs are the owner's alone

    const auto entries = ReadZip(archive);
    ASSERT_EQ(entries.size(), 3u);
    // List order, not the order of names: b.log comes before a.txt.
    const std::string names[] = {"b.log", "a.txt", "empty.txt"};
    const std::string data[] = {big, "hello\r\n", ""};
    struct stat st {};
    ASSERT_EQ(::stat((m_dir / "logs/a.txt").c_str(), &st), 0);
    struct tm local {};
    ::localtime_r(&st.st_mtime, &local);
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(entries[i].name, names[i]);
        EXPECT_EQ(entries[i].comment, "SIP SDK dump file");
        EXPECT_EQ(entries[i].data, data[i]);
        EXPECT_EQ(entries[i].info.compression_method, static_cast<uLong>(Z_DEFLATED));
        // minizip replaces the internal attributes by its text flag when zlib finds text.
        EXPECT_EQ(entries[i].info.internal_fa, names[i] == "a.txt" ? 1u : 128u);
        EXPECT_EQ(entries[i].info.external_fa, 128u);
        EXPECT_EQ(entries[i].info.size_file_extra, 0u);
        EXPECT_EQ(entries[i].info.flag & 1u, 0u);  // not encrypted
    }
    // Entry times are local calendar time (files were just written: creation = modification).
    EXPECT_EQ(entries[1].info.tmu_date.tm_year, static_cast<uInt>(local.tm_year + 1900));
    // Months count from 0 on both sides, so they compare without a shift.
    EXPECT_EQ(entries[1].info.tmu_date.tm_mon, static_cast<uInt>(local.tm_mon));
    EXPECT_EQ(entries[1].info.tmu_date.tm_mday, static_cast<uInt>(local.tm_mday));
    EXPECT_EQ(entries[1].info.tmu_date.tm_hour, static_cast<uInt>(local.tm_hour));
    // Seconds are not compared, since zip's DOS times keep them only in steps of two.
    EXPECT_EQ(entries[1].info.tmu_date.tm_min, static_cast<uInt>(local.tm_min));
    EXPECT_EQ(testing::ZipComment(archive), "");
    EXPECT_TRUE(Traced("Couldn't open file " + (m_dir / "logs/missing.log")));
    EXPECT_TRUE(Traced("Finished compressing files...OK"));
}

TEST_F(CompressFilesTest, PacksEachFileAsTheSizePassSawIt) {
    WriteFile(m_dir / "grows.log", "line 1\n");
    WriteFile(m_dir / "shrinks.log", "0123456789");
    WriteFile(m_dir / "vanishes.log", "gone");
    const std::string archive = m_dir / "out.zip";
    // The callback runs once the sizes are fixed, so each change below is seen by the packing pass
    // alone.
    CompressOptions options{"veltro dump file", [&] {
                                WriteFile(m_dir / "grows.log", "line 1\nline 2\n");
                                WriteFile(m_dir / "shrinks.log", "0123");
                                std::filesystem::remove(m_dir / "vanishes.log");
                                WriteFile(m_dir / "appears.log", "late");
                            }};
    ASSERT_TRUE(CompressFiles(
        archive,
        {m_dir / "grows.log", m_dir / "shrinks.log", m_dir / "vanishes.log", m_dir / "appears.log"},
        options));
    const auto entries = ReadZip(archive);
    // vanishes.log was measured but no longer opens, and appears.log was missing when sizes were
    // taken; neither gets an entry, and the call still succeeds.
    ASSERT_EQ(entries.size(), 2u);
    // Measured at 7 bytes, so reading stops before the second line.
    EXPECT_EQ(entries[0].data, "line 1\n");
    // Measured at 10 bytes, but the file ends after 4.
    EXPECT_EQ(entries[1].data, "0123");
}

TEST_F(CompressFilesTest, FailsWhenTheArchiveCannotBeCreated) {
    WriteFile(m_dir / "a.log", "a");
    // The parent folder doesn't exist and isn't created, so opening the archive fails after the
    // size pass.
    EXPECT_FALSE(CompressFiles(m_dir / "no/such/folder/out.zip", {m_dir / "a.log"}, {}));
    EXPECT_TRUE(Traced("Failed to create ZIP file."));
    EXPECT_TRUE(Traced("File compression failed."));
}

}  // namespace
}  // namespace lumavo::tools
