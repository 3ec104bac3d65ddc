// The exports that answer from the library's own data: texts into a caller's buffer (version,
// the location texts of the login answer), the login digest, the transaction modes, the
// statistics, and the join exports before the framework is started.
#include <gtest/gtest.h>
#include <mbedtls/md5.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "ClientScenarioSupport.h"
#include "comlib/HexString.h"
#include "node/LoginDigest.h"

namespace clienttest {
namespace {

// Tests the exports by tables of inputs with their expected codes and checks what each call leaves
// in the caller's memory. Buffers start out filled with this marker byte, so a refused call, which
// leaves them alone, can be told from a copy that ends where it should. Only the location texts
// need a login, which the ClientScenario fixture gets from its super-node double; the digest tests
// build the expected text with mbedtls instead. The modes and the client's state belong to the
// process, so a test that starts the framework or logs in also ends that again.
constexpr char kUntouched = 'X';

// A buffer filled with kUntouched, to see what an export wrote.
struct Buffer {
    // 64 bytes are more than the longest text copied here, the 32 digest characters, so marker
    // bytes remain behind a copy and show an overrun.
    char bytes[64];
    Buffer() { std::memset(bytes, kUntouched, sizeof bytes); }
    bool untouched() const {
        for (char c : bytes) {
            if (c != kUntouched) return false;
        }
        return true;
    }
};

// ---- Texts into a caller's buffer ----------------------------------------------------------

TEST(BufferExports, TheVersionTextNeedsRoomForItsZero) {
    const std::string version = "v2.1.2.0 svn:1487:6651";
    // The table below is built around this length: 22 is the largest room that must be refused and
    // 23 the smallest that must do. If the version text changes length, this stops the test before
    // the rooms give misleading failures.
    ASSERT_EQ(version.size(), 22u);
    const struct {
        int room;
        int result;
    } cases[] = {
        {22, INVALID_PARAM}, {0, INVALID_PARAM}, {-5, INVALID_PARAM}, {23, SUCCESS}, {64, SUCCESS}};
    for (const auto& c : cases) {
        Buffer buffer;
        int size = c.room;
        EXPECT_EQ(getVersionInfo(buffer.bytes, &size), c.result) << c.room;
        // The size is written on refusal too: room 0 or -5 comes back as 22. It counts the text
        // without its zero, so a caller that sizes a buffer from it has to add one.
        EXPECT_EQ(size, 22) << c.room;
        if (c.result == SUCCESS) {
            // The explicit length 23 takes the terminating zero into the comparison; without it
            // the string would stop at the zero and not show whether one was written.
            EXPECT_EQ(std::string(buffer.bytes, 23), version + '\0');
            EXPECT_EQ(buffer.bytes[23], kUntouched) << "23 bytes copied";
        } else {
            EXPECT_TRUE(buffer.untouched()) << c.room;
        }
    }
}

TEST(BufferExports, NullPointersAreRefusedAndNeverWrittenThrough) {
    using TextExport = int (*)(char*, int*);
    // No login is made in this test, and without one the location getters answer INVALID_STATE to
    // good pointers. Getting INVALID_PARAM from them here shows that the pointers are checked
    // before the state.
    for (TextExport text_export :
         {&getVersionInfo, &getDomain, &getMappedDomain, &getIsp, &getMappedIsp}) {
        Buffer buffer;
        int size = 64;
        EXPECT_EQ(text_export(nullptr, &size), INVALID_PARAM);
        EXPECT_EQ(size, 64);
        EXPECT_EQ(text_export(buffer.bytes, nullptr), INVALID_PARAM);
        EXPECT_TRUE(buffer.untouched());
    }
}

// Logins answered with a domain, an ISP, an empty mapped ISP and no mapped domain.
class LocationTexts : public ClientScenario {
protected:
    void SetUp() override {
        ClientScenario::SetUp();
        SnAnswer answer = login_accepted();
        answer.json = R"({"domain":"north","isp":"telco","mapped_isp":""})";
        // Both join nodes get the same answer, so the texts arrive whichever of the two takes the
        // login.
        for (int node : {SuperNodeDouble::kJoin1, SuperNodeDouble::kJoin2}) {
            sn.Script(node, METHOD_AUTHENTICATE, answer);
        }
    }
};

TEST_F(LocationTexts, EachGetterTellsMissingEmptyTooSmallAndCopied) {
    using TextExport = int (*)(char*, int*);
    const TextExport getters[] = {&getDomain, &getMappedDomain, &getIsp, &getMappedIsp};
    for (TextExport getter : getters) {
        Buffer buffer;
        int size = 64;
        EXPECT_EQ(getter(buffer.bytes, &size), INVALID_STATE) << "before the login";
        EXPECT_EQ(size, 64);
    }
    ASSERT_EQ(join(), SUCCESS);

    // The room must hold the text and its zero: "north" has five letters, so room 5 is refused and
    // room 6 taken, and the size reads 5 after both. When there is nothing to copy the size stays
    // at 64, and the code tells an empty text (NO_DATA) from one the login did not bring
    // (INVALID_STATE). An empty `copied` means that the buffer must stay untouched.
    const struct {
        TextExport getter;
        const char* name;
        int room;
        int result;
        int size_after;
        // Built with one more than the letters, as in std::string("north", 6), so the literal's
        // own zero is part of the expected bytes.
        std::string copied;
    } cases[] = {
        {&getDomain, "domain", 5, INVALID_PARAM, 5, ""},
        {&getDomain, "domain", 6, SUCCESS, 5, std::string("north", 6)},
        {&getIsp, "isp", 5, INVALID_PARAM, 5, ""},
        {&getIsp, "isp", 64, SUCCESS, 5, std::string("telco", 6)},
        {&getMappedIsp, "mapped isp (empty)", 64, NO_DATA, 64, ""},
        {&getMappedDomain, "mapped domain (absent)", 64, INVALID_STATE, 64, ""},
    };
    for (const auto& c : cases) {
        Buffer buffer;
        int size = c.room;
        EXPECT_EQ(c.getter(buffer.bytes, &size), c.result) << c.name << " " << c.room;
        EXPECT_EQ(size, c.size_after) << c.name << " " << c.room;
        if (c.copied.empty()) {
            EXPECT_TRUE(buffer.untouched()) << c.name;
        } else {
            EXPECT_EQ(std::string(buffer.bytes, c.copied.size()), c.copied) << c.name;
            EXPECT_EQ(buffer.bytes[c.copied.size()], kUntouched) << c.name;
        }
    }
    // The flag does not tell empty from absent, but the getter does: it answered NO_DATA above and
    // not INVALID_STATE.
    EXPECT_FALSE(g_client.has_mapped_isp()) << "the node's present flag stays false for ''";
    EXPECT_EQ(log.count(kDigest), 0u) << "the authentication message is never logged";

    leaveVYN();
    Buffer buffer;
    int size = 64;
    EXPECT_EQ(getDomain(buffer.bytes, &size), INVALID_STATE) << "cleared by the leave";
}

// ---- The login digest ----------------------------------------------------------------------

std::string md5_hex(const std::string& text) {
    unsigned char digest[16];
    EXPECT_EQ(
        mbedtls_md5_ret(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest),
        0);
    // Text and not the 16 raw bytes, because the digests are nested: the 32 hex characters of an
    // inner MD5 go into the input of the outer one.
    return comLib::to_hex_string(digest, sizeof digest);
}

// The digest of `type` as text, or the refusal's code as "<n>".
std::string digest_of(const char* user, const std::string& text, int type) {
    Buffer buffer;
    int size = static_cast<int>(sizeof buffer.bytes);
    // A null user goes with length 0, which is how the second stage is called, since the user is
    // already part of the first stage's digest.
    const int result = hash(user, user ? static_cast<int>(std::strlen(user)) : 0, text.c_str(),
                            static_cast<int>(text.size()), type, buffer.bytes, &size);
    // The angle brackets keep a refusal from ever being equal to a digest, which is 32 hex
    // characters, so callers can compare the returned text directly.
    if (result != SUCCESS) return "<" + std::to_string(result) + ">";
    EXPECT_EQ(size, 32);
    EXPECT_EQ(buffer.bytes[32], kUntouched) << "no 33rd byte";
    return std::string(buffer.bytes, 32);
}

// Type 0 gives the MD5 of user, realm and password joined by colons. Type 1 takes that text in
// place of the password and adds the nonce and the hashed method. Type 2 does both in one call, so
// it must give the same text as type 0 followed by type 1.
TEST(DigestExport, TheStagesAgreeWithAnIndependentMd5) {
    const DigestWords words = digest_words();
    const std::string first = digest_of("alice", "secret", 0);
    EXPECT_EQ(first, md5_hex("alice:" + words.realm + ":secret"));
    const std::string final_stage = digest_of(nullptr, first, 1);
    // The inner hash covers the method and a colon with nothing after it; leaving that colon out
    // would change the whole digest.
    EXPECT_EQ(final_stage, md5_hex(first + ":" + words.nonce + ":" + md5_hex(words.method + ":")));
    EXPECT_EQ(digest_of("alice", "secret", 2), final_stage);
    EXPECT_NE(digest_of("alice", "secreT", 2), final_stage);
}

TEST(DigestExport, RefusalsWriteNothing) {
    // A genuine first stage, cut to 31 or lengthened to 33 characters below, so that its length is
    // the only thing wrong with it.
    const std::string first = digest_of("alice", "secret", 0);
    // Each row spoils one thing in a call that would otherwise work. Room 31 is one short of the
    // digest's 32 characters, and "user length 0" passes a good pointer to show that the length
    // decides too.
    const struct {
        const char* name;
        const char* user;
        int user_length;
        std::string text;
        int type;
        int room;
        bool null_out;
        bool null_size;
    } cases[] = {
        {"type 3", "alice", 5, "secret", 3, 64, false, false},
        {"type -1", "alice", 5, "secret", -1, 64, false, false},
        {"31-character first stage", nullptr, 0, first.substr(0, 31), 1, 64, false, false},
        {"33-character first stage", nullptr, 0, first + "0", 1, 64, false, false},
        {"room 31", "alice", 5, "secret", 2, 31, false, false},
        {"room 0", "alice", 5, "secret", 0, 0, false, false},
        {"null output", "alice", 5, "secret", 2, 64, true, false},
        {"null size", "alice", 5, "secret", 2, 64, false, true},
        {"no user", nullptr, 0, "secret", 0, 64, false, false},
        {"user length 0", "alice", 0, "secret", 2, 64, false, false},
        {"empty password", "alice", 5, "", 0, 64, false, false},
    };
    for (const auto& c : cases) {
        Buffer buffer;
        int size = c.room;
        EXPECT_EQ(hash(c.user, c.user_length, c.text.c_str(), static_cast<int>(c.text.size()),
                       c.type, c.null_out ? nullptr : buffer.bytes, c.null_size ? nullptr : &size),
                  INVALID_PARAM)
            << c.name;
        EXPECT_TRUE(buffer.untouched()) << c.name;
        // Unlike getVersionInfo, a refused hash does not report the length it needs: the size
        // keeps the room that was passed in.
        EXPECT_EQ(size, c.room) << c.name;
    }
}

// ---- Transaction modes ---------------------------------------------------------------------

TEST(ModeExports, OnlyZeroAndOneAreTakenAndTheStartSetsStepAndFlood) {
    using Setter = int (*)(int);
    using Getter = int (*)();
    const std::pair<Setter, Getter> modes[] = {
        {&setTransactionTimerMode, &getTransactionTimerMode},
        {&setTransactionRetransmitMode, &getTransactionRetransmitMode}};
    for (const auto& [set, get] : modes) {
        // The refused values are tried after both 0 and 1, so a refusal that fell back to a fixed
        // mode would show in one of the two rounds.
        for (int mode : {0, 1}) {
            EXPECT_EQ(set(mode), SUCCESS);
            EXPECT_EQ(get(), mode);
            EXPECT_EQ(set(2), INVALID_PARAM);
            EXPECT_EQ(set(-1), INVALID_PARAM);
            EXPECT_EQ(get(), mode) << "a refused mode changes nothing";
        }
    }
    // Both modes are first set to something other than what the start chooses, so reading STEP and
    // FLOOD afterwards proves that the start wrote them.
    ASSERT_EQ(setTransactionTimerMode(AVERAGE), SUCCESS);
    ASSERT_EQ(setTransactionRetransmitMode(SLOW), SUCCESS);
    // Supplies a port number other than zero, which a start would refuse. The port is taken, so
    // the framework moves to another one.
    nettest::RawUdp holder;
    ASSERT_EQ(initVYNFramework("127.0.0.1", holder.port(), nullptr, 0, nullptr), SUCCESS);
    EXPECT_EQ(getTransactionTimerMode(), STEP);
    EXPECT_EQ(getTransactionRetransmitMode(), FLOOD);
    // The stop also serves the join test below, which requires a client that is not initialized.
    EXPECT_EQ(destroyVYNFramework(), SUCCESS);
}

// ---- Statistics ----------------------------------------------------------------------------

// A "Name:  value kB" line of /proc/self/status, in bytes.
uint64_t proc_status_bytes(const char* name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The colon right after the name keeps a longer name with the same beginning from
        // matching. "VmRSS:  2048 kB" gives 2048 * 1024 = 2097152 bytes.
        if (line.rfind(name, 0) == 0 && line[std::strlen(name)] == ':') {
            std::istringstream fields(line.substr(std::strlen(name) + 1));
            uint64_t kb = 0;
            fields >> kb;
            return kb * 1024;
        }
    }
    // A name that is not found gives 0, which the caller rules out with an assertion before it
    // compares anything.
    return 0;
}

TEST(StatisticsExports, ProcessFiguresAgreeWithProc) {
    uint64_t working_set = 0;
    uint64_t pagefile_use = 0;
    ASSERT_EQ(getProcessMemoryUsage(&working_set, &pagefile_use), 0);
    const uint64_t rss = proc_status_bytes("VmRSS");
    ASSERT_GT(rss, 0u);
    // The two figures are read at different moments, so they may differ by a quarter of the
    // resident size, but by at least 16 MiB: 40 MiB resident allows 16 MiB, 100 MiB allows 25 MiB.
    const uint64_t slack = std::max<uint64_t>(rss / 4, 16u << 20);
    EXPECT_LE(working_set, rss + slack);
    // The slack is added on this side because the values are unsigned: rss - slack would wrap to a
    // huge number for a process smaller than the slack.
    EXPECT_GE(working_set + slack, rss);
    EXPECT_GT(pagefile_use, 0u);
    EXPECT_EQ(getProcessMemoryUsage(nullptr, nullptr), 0) << "null outputs are skipped";

    uint64_t read_before = 0;
    uint64_t written_before = 0;
    ASSERT_EQ(getProcessIOBytes(&read_before, &written_before), 0);
    char path[] = "/tmp/lumavo-stat-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string block(1 << 20, 'w');
    const bool written =
        write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size());
    // Closed and removed before the result is asserted, so a failed write leaves no file behind.
    close(fd);
    unlink(path);
    ASSERT_TRUE(written);
    uint64_t read_after = 0;
    uint64_t written_after = 0;
    ASSERT_EQ(getProcessIOBytes(&read_after, &written_after), 0);
    // At least the block and not exactly the block, since other writes of the process may be
    // counted as well.
    EXPECT_GE(written_after, written_before + block.size());
    EXPECT_GE(read_after, read_before);
    EXPECT_EQ(getProcessIOBytes(nullptr, nullptr), 0);

    getProcessCpuUsage();
    const auto busy_until = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
    // volatile keeps the compiler from dropping the additions, so the loop really uses processor
    // time for 30 ms.
    volatile uint64_t spin = 0;
    while (std::chrono::steady_clock::now() < busy_until) spin = spin + 1;
    const int process_cpu = getProcessCpuUsage();
    EXPECT_GE(process_cpu, 0);
    EXPECT_LE(process_cpu, 100);
}

TEST(StatisticsExports, SystemFiguresArePlausible) {
    getSystemCpuUsage();
    const int cpu = getSystemCpuUsage();
    EXPECT_GE(cpu, 0);
    EXPECT_LE(cpu, 100);

    // All start at -1, so an output the call forgot to write fails the range checks below.
    int total_physical = -1, available_physical = -1, total_virtual = -1, available_virtual = -1;
    ASSERT_EQ(getSystemMemoryUsage(&total_physical, &available_physical, &total_virtual,
                                   &available_virtual),
              0);
    EXPECT_GT(available_physical, 0);
    EXPECT_GE(total_physical, available_physical);
    EXPECT_GT(total_virtual, 0);
    EXPECT_GE(total_virtual, available_virtual);
    EXPECT_GE(available_virtual, 0);
    EXPECT_EQ(getSystemMemoryUsage(nullptr, nullptr, nullptr, nullptr), 0);

    int total_mb = -1;
    int available_mb = -1;
    ASSERT_EQ(getSystemDiskUsage(&total_mb, &available_mb), 0);
    EXPECT_GT(available_mb, 0);
    EXPECT_GE(total_mb, available_mb);
    EXPECT_EQ(getSystemDiskUsage(nullptr, nullptr), 0);
}

// ---- Joins before the start ----------------------------------------------------------------

TEST(JoinExports, JoinsAreRefusedAtOnceBeforeTheStart) {
    // Needs the tests that ran earlier in this process to have stopped the framework; otherwise
    // the joins below would really be tried.
    ASSERT_EQ(g_client.get_init_state(), IS_NOTINITIALIZED);
    PeerAddress bootstrap;
    std::strcpy(bootstrap.address.udp_ip, "127.0.0.1");
    bootstrap.address.udp_port = 9;
    TestApp app;
    IDHTNode* node = nullptr;
    LogonInfo logons[2];
    int logon_count = 2;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(joinVYN("digest", 6, 0, &bootstrap, 1, 0, &app, "alice", &node), INVALID_STATE);
    EXPECT_EQ(
        tryJoinVYN("alice", 5, "digest", 6, &bootstrap, 1, 0, &app, &node, logons, &logon_count),
        INVALID_STATE);
    EXPECT_TRUE(leaveVYN());
    // One second for all three calls shows that none of them waits for an answer from the
    // bootstrap address.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // The refused joins leave their outputs as the caller set them: no node, and the logon count
    // still at the capacity passed in.
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(logon_count, 2);
    EXPECT_EQ(g_client.get_join_state(), JS_NOT_JOINED);
}

}  // namespace
}  // namespace clienttest
