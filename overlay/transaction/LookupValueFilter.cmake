# The lookup value filter and its JSON parser (cJSON, from Debian's libcjson-dev).
pkg_check_modules(CJSON REQUIRED IMPORTED_TARGET libcjson)
target_sources(vyn_protocol PRIVATE ${CMAKE_CURRENT_LIST_DIR}/LookupValueFilter.cpp)
target_link_libraries(vyn_protocol PUBLIC PkgConfig::CJSON)
