# Running the programs of a cross build under the emulator the toolchain file names.
#
# The host cannot execute an aarch64 file, so a program must never learn its own path as one:
# each program is started with a launcher script as its argv[0], and the launcher runs the
# program under the emulator again. A program that executes itself (GoogleTest's threadsafe
# death tests) or that a test spawns by path (vok_launch_path) therefore stays emulated. The
# emulator is qemu-user, whose -0 sets the argv[0] the program sees.

set(VOK_LAUNCHER_DIR ${CMAKE_BINARY_DIR}/emu)

# 'text' with every ' escaped, for a POSIX shell.
function(vok_shell_quote out text)
    string(REPLACE "'" "'\\''" text "${text}")
    set(${out} "'${text}'" PARENT_SCOPE)
endfunction()

if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
    set(vok_emulator_words)
    foreach(word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
        vok_shell_quote(quoted "${word}")
        string(APPEND vok_emulator_words "${quoted} ")
    endforeach()
    set(VOK_EMULATOR_COMMAND "${vok_emulator_words}")

    # run PROGRAM ARGS...: what CTest and test discovery call.
    string(CONFIGURE [=[#!/bin/sh
# Runs PROGRAM ARGS... under the emulator, with PROGRAM's launcher as its argv[0].
program=$1
shift
launcher="@VOK_LAUNCHER_DIR@/${program##*/}"
[ -x "$launcher" ] || launcher=$program
exec @VOK_EMULATOR_COMMAND@-0 "$launcher" "$program" "$@"
]=] run_script @ONLY)
    file(WRITE ${VOK_LAUNCHER_DIR}/run "${run_script}")
    file(CHMOD ${VOK_LAUNCHER_DIR}/run PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
         GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${VOK_LAUNCHER_DIR}/run)
endif()

# vok_launch_path(<var> <target>): the path that starts the executable target from the host.
function(vok_launch_path out target)
    if(DEFINED VOK_EMULATOR_COMMAND)
        set(${out} "${VOK_LAUNCHER_DIR}/$<TARGET_FILE_NAME:${target}>" PARENT_SCOPE)
    else()
        set(${out} "$<TARGET_FILE:${target}>" PARENT_SCOPE)
    endif()
endfunction()

function(vok_collect_executables dir out)
    set(found)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            list(APPEND found ${target})
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        vok_collect_executables(${subdir} below)
        list(APPEND found ${below})
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# One launcher per executable of the tree; call once, after every target exists.
function(vok_write_launchers)
    if(NOT DEFINED VOK_EMULATOR_COMMAND)
        return()
    endif()
    vok_collect_executables(${PROJECT_SOURCE_DIR} executables)
    foreach(target IN LISTS executables)
        file(GENERATE OUTPUT ${VOK_LAUNCHER_DIR}/$<TARGET_FILE_NAME:${target}>
             CONTENT "#!/bin/sh\nexec ${VOK_EMULATOR_COMMAND}-0 \"$0\" '$<TARGET_FILE:${target}>' \"$@\"\n"
             FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                              WORLD_READ WORLD_EXECUTE)
    endforeach()
endfunction()
