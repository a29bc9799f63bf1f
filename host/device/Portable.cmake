# The four fake services and their vocabulary (host/services.h), with nothing of the host layer:
# the simulated device links them, and so do the service processes of the real platform.
add_library(vok_fake_services STATIC
    ${CMAKE_CURRENT_LIST_DIR}/fakes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/services.cpp)
target_include_directories(vok_fake_services PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include
    ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(vok_fake_services PUBLIC
    binder_ndk
    vok_text
    vendor.zantu.hardware.aoservice-V1-ndk
    vendor.zantu.hardware.camera.druvo-V1-ndk
    vendor.zantu.hardware.motion-V1-ndk
    vendor.zantu.hardware.biometrics.kvfacerecognize-V1-ndk)
vok_warnings(vok_fake_services)
