# The configure step's check of the update feed. It builds the program's own
# rule (AppInfo::read and UpdateFeed::secureAddress, see main.cpp) into a small
# checker and runs it on an app-info file, so configure and run time cannot
# disagree about an address.

get_filename_component(_brindo_source_root ${CMAKE_CURRENT_LIST_DIR}/../.. REALPATH)

# Builds the checker when its sources changed since the last build; its path
# goes into `out`.
function(brindo_feed_checker out)
    set(root ${_brindo_source_root})
    set(sources ${root}/app/FeedCheck/main.cpp ${root}/app/App/UpdateFeed.cpp ${root}/platform/AppInfo/AppInfo.cpp)
    set(inputs ${sources} ${root}/app/App/UpdateFeed.h ${root}/app/App/UpdateFeedError.h
        ${root}/platform/AppInfo/AppInfo.h)
    set(digests)
    foreach(input IN LISTS inputs)
        file(SHA256 ${input} digest)
        list(APPEND digests ${digest})
    endforeach()
    string(SHA256 key "${digests}")
    set(checker ${CMAKE_BINARY_DIR}/feed-check/brindo-feed-check)
    if(NOT EXISTS ${checker} OR NOT "${BRINDO_FEED_CHECKER_KEY}" STREQUAL "${key}")
        try_compile(compiled ${CMAKE_BINARY_DIR}/feed-check/build
            SOURCES ${sources}
            CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${root}"
            LINK_LIBRARIES Qt6::Core
            CXX_STANDARD 20
            CXX_STANDARD_REQUIRED ON
            OUTPUT_VARIABLE output
            COPY_FILE ${checker})
        if(NOT compiled)
            message(FATAL_ERROR "The update feed's checker could not be built:\n${output}")
        endif()
        set(BRINDO_FEED_CHECKER_KEY "${key}" CACHE INTERNAL "Sources of the update feed's checker last built")
    endif()
    set(${out} ${checker} PARENT_SCOPE)
endfunction()

# Whether the program accepts the update feed of the app-info file `file`:
# `out` is TRUE or FALSE, and `reason` says why not.
function(brindo_feed_accepted file out reason)
    brindo_feed_checker(checker)
    execute_process(COMMAND ${checker} ${file}
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output
        OUTPUT_STRIP_TRAILING_WHITESPACE
        ERROR_STRIP_TRAILING_WHITESPACE)
    if(result EQUAL 0)
        set(${out} TRUE PARENT_SCOPE)
    else()
        set(${out} FALSE PARENT_SCOPE)
    endif()
    set(${reason} "${output}" PARENT_SCOPE)
endfunction()
