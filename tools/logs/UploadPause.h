// The wait between two upload attempts: the seam through which tests run Ulmar's retry loop
// without waiting and the program ends it on a signal.
#pragma once

#include <chrono>

namespace lumavo::ulmar {

class IUploadPause {
public:
    virtual ~IUploadPause() = default;
    // Waits for `duration`; false when the run is to stop instead.
    virtual bool Pause(std::chrono::milliseconds duration) = 0;
};

}  // namespace lumavo::ulmar
