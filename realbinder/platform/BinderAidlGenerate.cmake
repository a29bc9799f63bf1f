# Runs Debian's aidl (Android 10's) on one of libbinder's own interfaces. That aidl gives a
# nullable value as std::unique_ptr; Android 14's generator, which libbinder's hand-written side
# was written against, gives std::optional, and Parcel reads and writes both.
execute_process(
    COMMAND ${AIDL} --lang=cpp -I ${INCLUDE_DIR} -o ${OUT_DIR}/src -h ${OUT_DIR}/include ${INPUT}
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "aidl failed on ${INPUT}")
endif()
if(TYPE MATCHES "^I[A-Z]")
    string(SUBSTRING ${TYPE} 1 -1 stem)
else()
    set(stem ${TYPE})
endif()
set(generated ${OUT_DIR}/src/android/os/${TYPE}.cpp ${OUT_DIR}/include/android/os/${TYPE}.h
    ${OUT_DIR}/include/android/os/Bn${stem}.h ${OUT_DIR}/include/android/os/Bp${stem}.h)
foreach(file ${generated})
    file(READ ${file} text)
    string(REGEX REPLACE "::std::unique_ptr<(::std::string|::android::os::ConnectionInfo)>"
           "::std::optional<\\1>" text "${text}")
    # Android 14's generator names the macro for generated interfaces so; the plain one is
    # refused for all but a list of hand-written ones.
    string(REPLACE "\nIMPLEMENT_META_INTERFACE(" "\nDO_NOT_DIRECTLY_USE_ME_IMPLEMENT_META_INTERFACE("
           text "${text}")
    file(WRITE ${file} "${text}")
endforeach()
