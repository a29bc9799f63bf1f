# Generates NDK-backend stubs with Debian's aidl tool and builds them as one shared library.
find_program(AIDL_EXECUTABLE aidl REQUIRED)

# vok_aidl_library(NAME <lib> PACKAGE <dotted.package> FILES <Name.aidl>...)
# FILES are relative to aidl/<package as path>.
function(vok_aidl_library)
    cmake_parse_arguments(ARG "" "NAME;PACKAGE" "FILES" ${ARGN})
    string(REPLACE "." "/" package_dir "${ARG_PACKAGE}")
    set(src_root ${PROJECT_SOURCE_DIR}/aidl)
    set(out_root ${CMAKE_BINARY_DIR}/aidl-gen/${ARG_NAME})
    set(sources)
    set(headers)
    foreach(file ${ARG_FILES})
        get_filename_component(type ${file} NAME_WE)
        if(type MATCHES "^I[A-Z]")
            string(SUBSTRING ${type} 1 -1 stem)
        else()
            set(stem ${type})
        endif()
        set(cpp ${out_root}/src/${package_dir}/${type}.cpp)
        set(hdr ${out_root}/include/aidl/${package_dir}/${type}.h)
        add_custom_command(
            OUTPUT ${cpp} ${hdr}
                   ${out_root}/include/aidl/${package_dir}/Bn${stem}.h
                   ${out_root}/include/aidl/${package_dir}/Bp${stem}.h
            COMMAND ${CMAKE_COMMAND}
                    -DAIDL=${AIDL_EXECUTABLE}
                    -DINCLUDE_DIR=${src_root}
                    -DINPUT=${src_root}/${package_dir}/${file}
                    -DOUT_DIR=${out_root}
                    -DPACKAGE_DIR=${package_dir}
                    -DTYPE=${type}
                    -DSTEM=${stem}
                    -P ${PROJECT_SOURCE_DIR}/cmake/VokAidlGenerate.cmake
            DEPENDS ${src_root}/${package_dir}/${file} ${PROJECT_SOURCE_DIR}/cmake/VokAidlGenerate.cmake
            COMMENT "aidl --lang=ndk ${ARG_PACKAGE}.${type}"
            VERBATIM)
        list(APPEND sources ${cpp})
        list(APPEND headers ${hdr})
    endforeach()
    add_library(${ARG_NAME} SHARED ${sources} ${headers})
    target_include_directories(${ARG_NAME} PUBLIC ${out_root}/include)
    target_link_libraries(${ARG_NAME} PUBLIC binder_ndk)
    target_compile_options(${ARG_NAME} PRIVATE -w)
    # The generated readers add a parcelable's declared size to its start without the overflow
    # check of later aidl versions. Wrapped, the sum is a negative position, which
    # AParcel_setDataPosition refuses, as a later generator's check refuses the size.
    target_compile_options(${ARG_NAME} PRIVATE -fwrapv -fno-sanitize=signed-integer-overflow)
endfunction()
