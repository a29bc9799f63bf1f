# The availability check of the arm64 run: the library's own sources (client/, wrapper/) compiled
# for aarch64-linux-android34 against the host platform headers, whose declarations carry the
# API level that introduced each call. -Werror=unguarded-availability fails the check when the
# library starts to use a call newer than the API level it is built for.
set(VOK_ANDROID_API 34)

function(vok_availability_check)
    if(NOT (CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR MATCHES "aarch64") OR
       NOT VOK_BUILD_TESTS)
        return()
    endif()
    find_program(VOK_CLANGXX clang++ REQUIRED)
    file(GLOB sources ${PROJECT_SOURCE_DIR}/client/*.cpp ${PROJECT_SOURCE_DIR}/wrapper/*.cpp)
    set(includes ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/wrapper)
    foreach(target binder_ndk log bionic_headers vendor.zantu.hardware.aoservice-V1-ndk
                   vendor.zantu.hardware.camera.druvo-V1-ndk vendor.zantu.hardware.motion-V1-ndk
                   vendor.zantu.hardware.biometrics.kvfacerecognize-V1-ndk)
        get_target_property(dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
        list(APPEND includes ${dirs})
    endforeach()
    # The C and C++ libraries' headers of the cross compiler; its own compiler headers stay out,
    # Clang has its own.
    set(system)
    foreach(dir IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
        if(NOT dir MATCHES "/(gcc|gcc-cross|clang)/")
            list(APPEND system ${dir})
        endif()
    endforeach()
    add_test(NAME Availability.UsesNothingNewerThanApi${VOK_ANDROID_API}
             COMMAND ${CMAKE_COMMAND}
                     -DCLANGXX=${VOK_CLANGXX}
                     -DTARGET=aarch64-linux-android${VOK_ANDROID_API}
                     "-DSOURCES=${sources}"
                     "-DINCLUDES=${includes}"
                     "-DSYSTEM=${system}"
                     -P ${PROJECT_SOURCE_DIR}/cmake/VokAvailabilityCheck.cmake)
endfunction()
