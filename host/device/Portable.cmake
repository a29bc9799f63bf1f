# The parts of the simulated device with nothing of the host layer in them, which the real
# platform's build uses too: the replacement usleep, and the four fake services with their
# vocabulary (host/services.h).

# Replacement usleep(). Executables export it so that a library loaded later binds to it too.
add_library(vok_pause STATIC ${CMAKE_CURRENT_LIST_DIR}/pause.cpp)
target_include_directories(vok_pause PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_options(vok_pause INTERFACE "LINKER:--export-dynamic-symbol=usleep")
vok_warnings(vok_pause)

add_library(vok_fake_services STATIC
    ${CMAKE_CURRENT_LIST_DIR}/fakes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/services.cpp)
target_include_directories(vok_fake_services PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include
    ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(vok_fake_services PUBLIC
    binder_ndk
    vendor.zantu.hardware.aoservice-V1-ndk
    vendor.zantu.hardware.camera.druvo-V1-ndk
    vendor.zantu.hardware.motion-V1-ndk
    vendor.zantu.hardware.biometrics.kvfacerecognize-V1-ndk)
target_link_libraries(vok_fake_services PRIVATE vok_text)
vok_warnings(vok_fake_services)
