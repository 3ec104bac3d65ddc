// The exports' table of libTalvoBiz.so, which the program links ($ORIGIN).
#pragma once

#include "client/biz/BizExports.h"

namespace veltro {

bizlib::BizExports ProductBizExports();

}  // namespace veltro
