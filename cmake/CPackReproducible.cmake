# Read by cpack before it packs: the files in the package and the package's
# own parts take the time of the last commit, not the time of the run, so
# that the same sources give the same bytes. A time the caller set is kept.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    find_package(Git QUIET)
    if(GIT_FOUND)
        execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
            WORKING_DIRECTORY ${CPACK_LENDVAULT_SOURCE_DIR}
            OUTPUT_VARIABLE _lendvault_commit_time
            OUTPUT_STRIP_TRAILING_WHITESPACE
            ERROR_QUIET
            RESULT_VARIABLE _lendvault_git_result)
        if(_lendvault_git_result EQUAL 0 AND _lendvault_commit_time MATCHES "^[0-9]+$")
            set(ENV{SOURCE_DATE_EPOCH} ${_lendvault_commit_time})
        endif()
    endif()
endif()
