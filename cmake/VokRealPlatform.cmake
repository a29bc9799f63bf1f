# libbinder_ndk and liblog of the real platform build, as the targets binder_ndk and log that the
# host layer otherwise defines, so that everything else links them unchanged.
foreach(library binder_ndk log)
    add_library(${library} SHARED IMPORTED GLOBAL)
    set_target_properties(${library} PROPERTIES
        IMPORTED_LOCATION ${VOK_REAL_PLATFORM}/lib/lib${library}.so
        INTERFACE_INCLUDE_DIRECTORIES ${VOK_REAL_PLATFORM}/include)
endforeach()
# binder_auto_utils.h calls strerror without including <string.h>, which bionic's headers bring
# in and glibc's do not.
set_property(TARGET binder_ndk PROPERTY INTERFACE_COMPILE_OPTIONS -include string.h)
# The platform's own libraries stay beside them; programs find both through their run path.
list(APPEND CMAKE_BUILD_RPATH ${VOK_REAL_PLATFORM}/lib)
