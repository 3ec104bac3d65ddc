// The value composer export (CeateValueComposer).
#include <new>

#include "api/VYNClient.h"
#include "services/VYNValueComposer.h"

VYNFramework::ValueComposer* CeateValueComposer() {
    return new (std::nothrow) VYNFramework::VYNValueComposer();
}
