// Where the login window hands over to the account windows: registration (11024), password
// reset (11026) and number binding (notice 2 with -109, OK). The windows that own those set the
// functions once at start-up; an unset one does nothing (the login window has closed already).
#pragma once

#include <functional>
#include <string>

namespace veltro {

struct LoginHandOvers {
    std::function<void()> openRegister;
    std::function<void()> openForgetPassword;
    // The record's user name and password.
    std::function<void(const std::string& userName, const std::string& password)> openBindNumber;
};

// The process's hand-overs (UI thread only).
LoginHandOvers& LoginHandOverTable();

}  // namespace veltro
