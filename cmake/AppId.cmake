# LENDVAULT_APP_ID, read from the one place that defines it for the program.
file(STRINGS ${PROJECT_SOURCE_DIR}/src/forms/AppInfo.h _lendvault_app_id_line
    REGEX "AppId\\[\\] = \"[^\"]+\"")
string(REGEX REPLACE ".*AppId\\[\\] = \"([^\"]+)\".*" "\\1" LENDVAULT_APP_ID "${_lendvault_app_id_line}")
if(NOT LENDVAULT_APP_ID MATCHES "^[A-Za-z0-9_]+(\\.[A-Za-z0-9_]+)+$")
    message(FATAL_ERROR "No application id found in src/forms/AppInfo.h")
endif()
