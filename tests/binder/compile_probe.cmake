# Compiles SOURCE with COMPILER as it is, which must succeed, and with each of PROBES defined,
# each of which must fail with a message matching its pattern (PROBES is NAME=PATTERN;...).
# INCLUDES lists the include directories.
set(args -std=c++17 -fsyntax-only -Wall -Wextra -Werror)
foreach(dir IN LISTS INCLUDES)
    list(APPEND args -I${dir})
endforeach()
execute_process(COMMAND ${COMPILER} ${args} ${SOURCE}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the probe does not compile as it is:\n${out}")
endif()
foreach(probe IN LISTS PROBES)
    string(FIND "${probe}" "=" split)
    string(SUBSTRING "${probe}" 0 ${split} name)
    math(EXPR rest "${split} + 1")
    string(SUBSTRING "${probe}" ${rest} -1 pattern)
    execute_process(COMMAND ${COMPILER} ${args} -D${name} ${SOURCE}
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(result EQUAL 0)
        message(FATAL_ERROR "${name}: compiles, but must not")
    endif()
    if(NOT out MATCHES "${pattern}")
        message(FATAL_ERROR "${name}: fails for another reason than ${pattern}:\n${out}")
    endif()
    message(STATUS "${name}: refused")
endforeach()
