# `cmake --install <build> --prefix P` installs the host build as a CMake package: the library,
# the host stand-ins it needs (libbinder_ndk, liblog, the four interface libraries), the public
# header and the simulated device, so that a project outside this tree writes
#
#   find_package(VokAoClient REQUIRED)
#   target_link_libraries(mydaemon PRIVATE VokAoClient::VokAoClient)
#   target_link_libraries(mydaemon_test PRIVATE VokAoClient::SimulatedDevice GTest::gtest_main)
#
# VokAoClient::VokAoClient brings the binder API along, since every process that loads the
# library runs a binder thread pool; VokAoClient::SimulatedDevice brings the library, the fake
# services and the pause interception. The Android build (Android.bp) is not affected.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VOK_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/VokAoClient)

# The targets name include directories of this tree or of the build; installed, they name the
# prefix's include directory, or none for the interface libraries, whose headers the package
# leaves out (nothing it installs includes them).
function(vok_installed_includes target installed)
    get_target_property(dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
    set(wrapped)
    foreach(dir IN LISTS dirs)
        list(APPEND wrapped "$<BUILD_INTERFACE:${dir}>")
    endforeach()
    if(installed)
        list(APPEND wrapped "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>")
    endif()
    set_property(TARGET ${target} PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${wrapped}")
endfunction()

set(vok_interface_libraries
    vendor.zantu.hardware.aoservice-V1-ndk
    vendor.zantu.hardware.camera.druvo-V1-ndk
    vendor.zantu.hardware.motion-V1-ndk
    vendor.zantu.hardware.biometrics.kvfacerecognize-V1-ndk)
set(vok_shared_libraries VokAoClient binder_ndk log ${vok_interface_libraries})

foreach(target IN ITEMS VokAoClient binder_ndk log bionic_headers vok_pause vok_device
                        vok_fake_services)
    vok_installed_includes(${target} TRUE)
endforeach()
foreach(target IN LISTS vok_interface_libraries)
    vok_installed_includes(${target} FALSE)
endforeach()
# The text formats the static device and fakes link privately: no installed header includes them.
vok_installed_includes(vok_text FALSE)
# Installed side by side, each library finds the others next to itself.
set_target_properties(${vok_shared_libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")

# The simulated device as a user links it. In this tree the tests load the library themselves,
# so vok_device does not link it.
add_library(vok_simulated_device INTERFACE)
target_link_libraries(vok_simulated_device INTERFACE vok_device VokAoClient)
set_target_properties(vok_simulated_device PROPERTIES EXPORT_NAME SimulatedDevice)
set_target_properties(vok_pause PROPERTIES EXPORT_NAME pause)
set_target_properties(vok_device PROPERTIES EXPORT_NAME device)
set_target_properties(bionic_headers PROPERTIES EXPORT_NAME bionic)
set_target_properties(vok_fake_services PROPERTIES EXPORT_NAME fakes)
set_target_properties(vok_text PROPERTIES EXPORT_NAME text)

install(TARGETS ${vok_shared_libraries} bionic_headers vok_pause vok_device vok_fake_services
                vok_text vok_simulated_device
    EXPORT VokAoClientTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})

install(FILES ${PROJECT_SOURCE_DIR}/include/VokClient.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/host/binder/include/ ${PROJECT_SOURCE_DIR}/host/log/include/
                  ${PROJECT_SOURCE_DIR}/host/bionic/include/
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# device_test.h is the tree's own GoogleTest fixture, built with the tests only.
install(FILES ${PROJECT_SOURCE_DIR}/host/device/include/host/device.h
              ${PROJECT_SOURCE_DIR}/host/device/include/host/services.h
              ${PROJECT_SOURCE_DIR}/host/device/include/host/pause.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/host)

install(EXPORT VokAoClientTargets
    NAMESPACE VokAoClient::
    DESTINATION ${VOK_PACKAGE_DIR})

# A sanitized build's static parts need the sanitizer's runtime in every program that links them.
set(VOK_PACKAGE_SANITIZE ${VOK_SANITIZE})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VokAoClientConfig.cmake.in
    ${CMAKE_BINARY_DIR}/package/VokAoClientConfig.cmake
    INSTALL_DESTINATION ${VOK_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/VokAoClientConfigVersion.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/VokAoClientConfig.cmake
              ${CMAKE_BINARY_DIR}/package/VokAoClientConfigVersion.cmake
    DESTINATION ${VOK_PACKAGE_DIR})
