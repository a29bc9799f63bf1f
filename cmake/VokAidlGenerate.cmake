# Runs aidl on one file, then maps byte[] to std::vector<uint8_t> as the device's NDK backend does.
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
    file(WRITE ${file} "${text}")
endforeach()
