/*
 * Starts programs without waiting for them and keeps their pids so that ended ones can be
 * collected later. Each start first clears ended children from the list, then prepares arguments
 * and file actions, and records the new pid only when the spawn succeeded.
 */
#include "client/common/Spawn.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>

extern char** environ;

namespace veltro {

namespace {

std::vector<pid_t>& StartedChildren() {
    static std::vector<pid_t> children;  // UI thread only
    return children;
}

}  // namespace

void ReapChildren() {
    std::vector<pid_t>& children = StartedChildren();
    children.erase(std::remove_if(children.begin(), children.end(),
                                  [](pid_t pid) {
                                      int status = 0;
                                      const pid_t done = ::waitpid(pid, &status, WNOHANG);
                                      // A child still running gives 0 and stays listed. A negative
                                      // result, such as for a child already reaped elsewhere,
                                      // drops the pid, as there is nothing left to wait for.
                                      return done == pid || done < 0;
                                  }),
                   children.end());
}

pid_t SpawnDetached(const std::vector<std::string>& argv, const std::string& folder,
                    bool searchPath) {
    ReapChildren();
    if (argv.empty() || argv[0].empty()) return -1;
    std::vector<char*> args;
    // The pointers borrow the strings of argv, which outlive the spawn call.
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0) return -1;
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The folder change happens in the child, so this process keeps its own working directory.
    if (!folder.empty()) ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = -1;
    // The spawn functions return the error number instead of setting errno.
    const int error = searchPath
                          ? ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ)
                          : ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return -1;
    StartedChildren().push_back(pid);
    return pid;
}

}  // namespace veltro
