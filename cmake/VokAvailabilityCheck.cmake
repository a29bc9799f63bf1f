# Run by the availability test: each of SOURCES compiled for TARGET, syntax only. Fails on the
# first source that does not compile or that uses a call newer than TARGET's API level.
set(flags --target=${TARGET} -std=c++17 -fsyntax-only -nostdinc++ -Werror=unguarded-availability
    -Wall -Wextra -Werror -Wthread-safety)
foreach(dir IN LISTS INCLUDES)
    list(APPEND flags -I${dir})
endforeach()
foreach(dir IN LISTS SYSTEM)
    list(APPEND flags -isystem ${dir})
endforeach()
set(failed 0)
foreach(source IN LISTS SOURCES)
    execute_process(COMMAND ${CLANGXX} ${flags} ${source} RESULT_VARIABLE result
                    ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
        message("${source}:\n${errors}")
        set(failed 1)
    endif()
endforeach()
if(failed)
    message(FATAL_ERROR "the library does not build for ${TARGET}")
endif()
list(LENGTH SOURCES count)
message("${count} sources build for ${TARGET}")
