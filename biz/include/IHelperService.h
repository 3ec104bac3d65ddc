// Texts of call results and the update check.
#pragma once

class IHelperService {
public:
    // Copies the last call-result text with its zero into the buffer and returns the last code;
    // 1 without a buffer, 2 when the length cannot hold the text and its zero.
    virtual int GetLastErrorText(char* buffer, int length) = 0;
    // Asks the service for a newer version than the one given (null counts as empty); 0. The
    // answer arrives as notice 55, a failure as notice 56.
    virtual int CheckUpdate(const char* version) = 0;

protected:
    ~IHelperService() = default;
};
