/*
 * Checks the life cycle of the service manager: what its getters return before, during and after
 * init, and what a repeated init or a stop leaves behind. Each test takes a fresh home directory
 * before its first InitServices, because the data folder is created there, and pairs its last init
 * with UnInitServices so that no service is carried into the next test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>
#include <vector>

#include "biz/Protocols/ServiceAddresses.h"
#include "biz/Services/ServiceManager.h"
#include "biz/include/TalvoBiz.h"
#include "biz/tests/BizTestEnv.h"

namespace {

TEST(ServiceManagerTest, GettersAreNullOutsideInit) {
    biztest::UseFreshHome("manager_null");
    EXPECT_EQ(GetNoticeSvc(), nullptr);
    EXPECT_EQ(GetTaskSvc(), nullptr);
    // Stopping without a start is allowed and reports success.
    EXPECT_EQ(UnInitServices(), 0);
    EXPECT_EQ(InitServices(), 0);
    EXPECT_NE(GetNoticeSvc(), nullptr);
    EXPECT_EQ(UnInitServices(), 0);
    EXPECT_EQ(GetNoticeSvc(), nullptr);
    EXPECT_EQ(GetTaskSvc(), nullptr);
}

TEST(ServiceManagerTest, SecondInitKeepsTheServicesAndReInitBuildsNewOnes) {
    std::string dir = biztest::UseFreshHome("manager_reinit");
    ASSERT_EQ(InitServices(), 0);
    struct stat st{};
    EXPECT_EQ(stat((dir + "/home/data").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(ServiceManager::Instance()->AccountDbPath(), dir + "/home/data/account.db");

    INoticeService* notices = GetNoticeSvc();
    ITaskService* tasks = GetTaskSvc();
    EXPECT_EQ(InitServices(), 0);
    EXPECT_EQ(GetNoticeSvc(), notices);
    EXPECT_EQ(GetTaskSvc(), tasks);
    UnInitServices();

    ASSERT_EQ(InitServices(), 0);
    // Checked only for null: a new object may land at the address of the old one, so comparing the
    // pointers would prove nothing.
    EXPECT_NE(GetNoticeSvc(), nullptr);
    EXPECT_NE(GetTaskSvc(), nullptr);
    UnInitServices();
}

TEST(ServiceManagerTest, TheServicesAddressesEndWithTheServices) {
    biztest::UseFreshHome("manager_addresses");
    ASSERT_EQ(InitServices(), 0);
    ServiceAddressSet learned;
    learned.login = "http://127.0.0.1:9/login";
    learned.passport = "http://127.0.0.1:9/passport";
    ServiceAddresses::Set(learned);  // as the service parameters give them
    ASSERT_EQ(ServiceAddresses::Override(ServiceEndpoint::Passport), learned.passport);
    EXPECT_EQ(UnInitServices(), 0);
    // The learned addresses are set through static calls, outside any service object, so the stop
    // has to clear them expressly.
    EXPECT_EQ(ServiceAddresses::Override(ServiceEndpoint::Passport), "");
    EXPECT_EQ(ServiceAddresses::Override(ServiceEndpoint::Login), "");
}

TEST(ServiceManagerTest, RacingFirstGettersCreateOneObject) {
    biztest::UseFreshHome("manager_race");
    // Only the first call after an init can race to create the object, so each round starts and
    // stops the services again.
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(InitServices(), 0);
        // Sized up front, with one slot per thread, so the threads write without a lock.
        std::vector<ITaskService*> seen(8, nullptr);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < seen.size(); ++i)
            threads.emplace_back([&seen, i] { seen[i] = GetTaskSvc(); });
        for (std::thread& t : threads) t.join();
        for (ITaskService* s : seen) {
            EXPECT_NE(s, nullptr);
            EXPECT_EQ(s, seen[0]);
        }
        UnInitServices();
    }
}

}  // namespace
