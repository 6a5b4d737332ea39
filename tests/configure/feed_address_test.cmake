# Configures brindo with a table of update feed addresses: configure must let
# through exactly the ones the program accepts when it runs (UpdateFeedTest
# checks these addresses at run time too), and say why it stops at the others.
#
#   cmake -DSOURCE=<brindo's sources> -DBINARY=<scratch build dir> -P feed_address_test.cmake

# An accepted case has an empty last field.
cmake_policy(SET CMP0007 NEW)

# Each case: accept or refuse, the address, and for a refusal the rule that
# configure must name after the address as written.
set(loopback_rule "plain http is allowed only to this machine written as 127.x.y.z with four decimal numbers")
string(APPEND loopback_rule " without leading zeros, [::1] or localhost")
set(user_rule "plain http is allowed only to this machine, written without a user name before an '@'")
set(cases
    # The user info before '@' is not the host: these go to example.com.
    "refuse|http://127.0.0.1:80@example.com/feed|${user_rule} (this address goes to example.com)"
    "refuse|http://localhost:1@example.com/feed|${user_rule} (this address goes to example.com)"
    "refuse|http://user@127.0.0.1/feed|${user_rule} (this address goes to 127.0.0.1)"
    "refuse|http://brindo.example/appcast.xml|${loopback_rule}"
    "refuse|http://127.0.0.1.brindo.example/appcast.xml|${loopback_rule}"
    # Names, not addresses: a name server or /etc/hosts may send them anywhere.
    "refuse|http://127.0.0.256/feed|${loopback_rule}"
    "refuse|http://127.0.0.999/feed|${loopback_rule}"
    # Short and disguised forms that Qt reads as 127.0.0.1, and others not:
    # named as written, not as 127.0.0.1.
    "refuse|http://127.1/feed|${loopback_rule}"
    "refuse|http://0x7f.0.0.1/feed|${loopback_rule}"
    "refuse|http://2130706433/feed|${loopback_rule}"
    "refuse|http://127.000.0.1/feed|${loopback_rule}"
    "refuse|ftp://brindo.example/appcast.xml|only https is allowed, or plain http to this machine"
    # What makes an address unreadable is named.
    "refuse|https://brindo.example/app cast.xml|it holds a space, which a web address writes as %20"
    "accept|https://brindo.example/appcast.xml|"
    "accept|http://127.0.0.1:8080/appcast.xml|"
    "accept|http://[::1]:9000/appcast.xml|"
)

set(failures)
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 expected)
    list(GET fields 1 address)
    list(GET fields 2 rule)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G Ninja
            -DBRINDO_BUILD_TESTS=OFF -DBRINDO_BUILD_BENCH=OFF
            "-DBRINDO_UPDATE_FEED_URL=${address}" -DBRINDO_UPDATE_PUBLIC_KEY=pk0123
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    # CMake may break a long message across lines.
    string(REGEX REPLACE "[ \t\r\n]+" " " flat "${output}")
    if(expected STREQUAL "accept" AND NOT result EQUAL 0)
        list(APPEND failures "refused ${address}:\n${output}")
    elseif(expected STREQUAL "refuse")
        string(FIND "${flat}" "BRINDO_UPDATE_FEED_URL must be an https:// address: ${address} is refused: ${rule}" at)
        if(result EQUAL 0)
            list(APPEND failures "accepted ${address}")
        elseif(at EQUAL -1)
            list(APPEND failures "did not name ${address} as written with the rule \"${rule}\":\n${output}")
        endif()
    endif()
    message(STATUS "${expected} ${address}: configure exited with ${result}")
endforeach()

if(failures)
    string(JOIN "\n" text ${failures})
    message(FATAL_ERROR "${text}")
endif()
