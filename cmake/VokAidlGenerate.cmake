# Runs aidl on one file, then maps byte[] to std::vector<uint8_t> as the device's NDK backend does
# and makes proxies with ndk::SharedRefBase::make as a device's generator does: Debian's aidl
# (Android 10's) writes `new`, which the platform's header refuses from API level 30 on.
execute_process(
    COMMAND ${AIDL} --lang=ndk --structured --version=1 -I ${INCLUDE_DIR}
            -o ${OUT_DIR}/src -h ${OUT_DIR}/include ${INPUT}
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "aidl failed on ${INPUT}")
endif()
set(files
    ${OUT_DIR}/src/${PACKAGE_DIR}/${TYPE}.cpp
    ${OUT_DIR}/include/aidl/${PACKAGE_DIR}/${TYPE}.h
    ${OUT_DIR}/include/aidl/${PACKAGE_DIR}/Bn${STEM}.h
    ${OUT_DIR}/include/aidl/${PACKAGE_DIR}/Bp${STEM}.h)
foreach(file ${files})
    file(READ ${file} text)
    string(REPLACE "std::vector<int8_t>" "std::vector<uint8_t>" text "${text}")
    string(REGEX REPLACE "\\(new (Bp[A-Za-z0-9_]+)\\(binder\\)\\)->ref<[A-Za-z0-9_:]+>\\(\\)"
           "::ndk::SharedRefBase::make<\\1>(binder)" text "${text}")
    file(WRITE ${file} "${text}")
endforeach()
