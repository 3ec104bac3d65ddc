// Loading libVYNClient.so builds its static objects only: no thread, no socket. Its exports
// start and stop the framework, and unloading it afterwards leaves no descriptor.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "NetTestSupport.h"
#include "ProcessCounts.h"
#include "api/VYNClient.h"

namespace {

using proctest::descriptor_count;
using proctest::thread_count;

TEST(LibraryLoad, StartsNoThreadAndOpensNoSocket) {
    nettest::RawUdp holder;
    const int threads = thread_count();
    const int descriptors = descriptor_count();
    void* library = dlopen(VYNCLIENT_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    EXPECT_EQ(thread_count(), threads);
    EXPECT_EQ(descriptor_count(), descriptors);

    auto* init = reinterpret_cast<decltype(&initVYNFramework)>(dlsym(library, "initVYNFramework"));
    auto* destroy =
        reinterpret_cast<decltype(&destroyVYNFramework)>(dlsym(library, "destroyVYNFramework"));
    ASSERT_NE(init, nullptr);
    ASSERT_NE(destroy, nullptr);
    VYNFramework::LogConf conf;
    conf.flags = VYNFramework::LOG_TO_CALLBACK;  // no callback: silent
    EXPECT_EQ(init("127.0.0.1", holder.port(), nullptr, 0, &conf), 0);
    EXPECT_GT(thread_count(), threads);
    EXPECT_EQ(destroy(), 0);
    EXPECT_EQ(dlclose(library), 0);
    EXPECT_EQ(descriptor_count(), descriptors);
}

}  // namespace
