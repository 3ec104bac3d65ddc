// A dump written in this process from a saved context: read back whole, refused when cut or
// changed, and symbolised to the function that saved the context.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/crash/DumpFormat.h"
#include "platform/crash/DumpReader.h"
#include "platform/crash/DumpWriter.h"
#include "platform/crash/Symboliser.h"

namespace {

// Filled once before the first test and left empty when no dump could be written. Tests that alter
// bytes work on a copy, as all of them share this one.
std::vector<uint8_t> g_dump_bytes;

// Takes the size from the end of the file and reads from offset 0 whatever the file position is; a
// short read gives an empty result.
std::vector<uint8_t> file_bytes(int fd) {
    std::vector<uint8_t> bytes(static_cast<size_t>(::lseek(fd, 0, SEEK_END)));
    if (::pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        bytes.clear();
    }
    return bytes;
}

}  // namespace

// Saves its own context and writes a dump of it, as the handler would for a fault here.
extern "C" __attribute__((noinline)) void lumavo_dump_here() {
    // The saved instruction pointer lies inside this function, which is why the first frame must
    // carry its name.
    ucontext_t context;
    ::getcontext(&context);
    // Made-up fault details that ReadsEverySectionBack expects to find again.
    siginfo_t info{};
    info.si_signo = SIGBUS;
    info.si_code = BUS_ADRERR;
    info.si_addr = reinterpret_cast<void*>(0x1234);
    // The dump lives in memory only, so no file has to be cleaned up.
    const int fd = ::memfd_create("dump", MFD_CLOEXEC);
    if (fd < 0) return;
    if (lumavo::crash::write_dump(fd, SIGBUS, &info, &context)) g_dump_bytes = file_bytes(fd);
    ::close(fd);
    __asm__ volatile("");
}

// Gives the second frame a known name, so the walk up the stack can be checked and not just the
// saved context.
extern "C" __attribute__((noinline)) void lumavo_dump_caller() {
    lumavo_dump_here();
    __asm__ volatile("");  // keeps the call from becoming a jump
}

class DumpReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { lumavo_dump_caller(); }
    const std::vector<uint8_t>& bytes() const { return g_dump_bytes; }
};

TEST_F(DumpReaderTest, ReadsEverySectionBack) {
    ASSERT_FALSE(bytes().empty());
    const auto dump = lumavo::crash::read_dump(bytes().data(), bytes().size());
    ASSERT_TRUE(dump.has_value());
    EXPECT_EQ(dump->signal, SIGBUS);
    EXPECT_EQ(dump->code, BUS_ADRERR);
    EXPECT_EQ(dump->fault_address, 0x1234u);
    EXPECT_EQ(dump->pid, ::getpid());
    EXPECT_EQ(dump->tid, ::gettid());
    EXPECT_GT(dump->seconds, 0);
    // The copied stack begins at the stack pointer of the saved context.
    EXPECT_EQ(dump->stack_start, dump->stack_pointer());
    EXPECT_FALSE(dump->stack.empty());
    EXPECT_LE(dump->stack.size(), lumavo::crash::dump::kStackLimit);
    // At least lumavo_dump_here and lumavo_dump_caller must have been found.
    ASSERT_GE(dump->frames.size(), 2u);
    EXPECT_EQ(dump->frames[0], dump->instruction_pointer());
    // Linux marks the main thread's stack this way in the maps text.
    EXPECT_NE(dump->maps.find("[stack]"), std::string::npos);
}

// Frame 0 is looked up at its exact address and frame 1 one byte earlier, so the two names cover
// both kinds of lookup.
TEST_F(DumpReaderTest, SymbolisesTheFunctionThatCrashedWithItsSourceLine) {
    const auto dump = lumavo::crash::read_dump(bytes().data(), bytes().size());
    ASSERT_TRUE(dump.has_value());
    lumavo::crash::Symboliser symboliser(dump->maps);
    const auto frames = symboliser.symbolise(dump->frames);
    ASSERT_EQ(frames.size(), dump->frames.size());
    EXPECT_EQ(frames[0].function, "lumavo_dump_here");
    // Only the file's name is compared, because the folder in front depends on the build.
    EXPECT_NE(frames[0].file.find("DumpReaderTest.cpp"), std::string::npos);
    EXPECT_GT(frames[0].line, 0);
    EXPECT_EQ(frames[1].function, "lumavo_dump_caller");
    EXPECT_FALSE(frames[0].module.empty());
}

TEST_F(DumpReaderTest, RefusesCutOrChangedDumps) {
    ASSERT_GT(bytes().size(), 100u);
    const size_t size = bytes().size();
    const size_t crash_payload = lumavo::crash::dump::kHeaderSize + 8;
    // The cuts run from nothing at all to one byte short of the whole, so they fall in the leading
    // headers, inside the first section's payload and near the end.
    for (const size_t cut : {size_t{0}, size_t{15}, size_t{16}, size_t{20}, crash_payload + 39,
                             size / 2, size - 8, size - 1}) {
        EXPECT_FALSE(lumavo::crash::read_dump(bytes().data(), cut).has_value()) << cut;
    }
    struct Change {
        size_t at;
        uint8_t value;
    };
    // Every change alters one byte of a fresh copy, so a refusal is due to that byte alone; the
    // printed offset tells which one it was.
    for (const Change change : {Change{0, 'X'}, Change{8, 2}, Change{20, 39}, Change{21, 1}}) {
        std::vector<uint8_t> changed = bytes();
        changed[change.at] = change.value;
        EXPECT_FALSE(lumavo::crash::read_dump(changed.data(), changed.size()).has_value())
            << change.at;
    }
    // A surplus byte at the end must be refused, not ignored.
    std::vector<uint8_t> longer = bytes();
    longer.push_back(0);
    EXPECT_FALSE(lumavo::crash::read_dump(longer.data(), longer.size()).has_value());
}

// The two cases separate a known section that occurs twice, an error, from a section of unknown
// type, which a reader has to step over by its length.
TEST_F(DumpReaderTest, RefusesARepeatedSectionAndSkipsUnknownOnes) {
    // The crash section twice.
    const size_t section =
        lumavo::crash::dump::kSectionHeaderSize + lumavo::crash::dump::kCrashSize;
    const size_t header = lumavo::crash::dump::kHeaderSize;
    std::vector<uint8_t> repeated = bytes();
    const std::vector<uint8_t> crash_section(bytes().begin() + header,
                                             bytes().begin() + header + section);
    // The copy goes directly before the original and both are whole, so the repetition is the only
    // thing wrong.
    repeated.insert(repeated.begin() + header, crash_section.begin(), crash_section.end());
    EXPECT_FALSE(lumavo::crash::read_dump(repeated.data(), repeated.size()).has_value());

    std::vector<uint8_t> unknown = bytes();
    // Type 99 and length 3, four bytes each with the lowest first, then three payload bytes: 11 in
    // all.
    const std::vector<uint8_t> extra = {99, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c'};
    unknown.insert(unknown.begin() + header, extra.begin(), extra.end());
    EXPECT_TRUE(lumavo::crash::read_dump(unknown.data(), unknown.size()).has_value());
}
