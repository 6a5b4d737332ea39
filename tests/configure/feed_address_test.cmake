# Configures brindo with a table of update feed addresses: configure must let
# through exactly the ones the program accepts when it runs (UpdateFeedTest
# checks these addresses at run time too), and say why it stops at the others.
#
#   cmake -DSOURCE=<brindo's sources> -DBINARY=<scratch build dir> -P feed_address_test.cmake

set(cases
    # The user info before '@' is not the host: these go to example.com.
    "refuse|http://127.0.0.1:80@example.com/feed"
    "refuse|http://localhost:1@example.com/feed"
    "refuse|http://brindo.example/appcast.xml"
    "refuse|http://127.0.0.1.brindo.example/appcast.xml"
    # Names, not addresses: a name server or /etc/hosts may send them anywhere.
    "refuse|http://127.0.0.256/feed"
    "refuse|http://127.0.0.999/feed"
    "accept|https://brindo.example/appcast.xml"
    "accept|http://127.0.0.1:8080/appcast.xml"
    "accept|http://[::1]:9000/appcast.xml"
)

set(failures)
foreach(case IN LISTS cases)
    string(FIND "${case}" "|" bar)
    string(SUBSTRING "${case}" 0 ${bar} expected)
    math(EXPR start "${bar} + 1")
    string(SUBSTRING "${case}" ${start} -1 address)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G Ninja
            -DBRINDO_BUILD_TESTS=OFF -DBRINDO_BUILD_BENCH=OFF
            "-DBRINDO_UPDATE_FEED_URL=${address}" -DBRINDO_UPDATE_PUBLIC_KEY=pk0123
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    if(expected STREQUAL "accept" AND NOT result EQUAL 0)
        list(APPEND failures "refused ${address}:\n${output}")
    elseif(expected STREQUAL "refuse")
        if(result EQUAL 0)
            list(APPEND failures "accepted ${address}")
        elseif(NOT output MATCHES "BRINDO_UPDATE_FEED_URL must be an https:// address")
            list(APPEND failures "failed on ${address} for another reason:\n${output}")
        endif()
    endif()
    message(STATUS "${expected} ${address}: configure exited with ${result}")
endforeach()

if(failures)
    string(JOIN "\n" text ${failures})
    message(FATAL_ERROR "${text}")
endif()
