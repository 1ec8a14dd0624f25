# The desktop window: the framework over WebKitGTK, the main window with its navigation guard,
# the executable, and its desktop integration.
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)
# EGL and OpenGL ES only to ask which renderer the machine offers.
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl glesv2)

add_library(nimbra_framework_window STATIC
  framework/application.cpp
  framework/window.cpp
  framework/script_bridge.cpp
  framework/app_protocol.cpp
  framework/downloads.cpp
  framework/download_outcomes.cpp
  framework/download_names.cpp
  framework/partial_file.cpp
  framework/message_dialog.cpp
  framework/file_drops.cpp
  framework/url_opener.cpp
  framework/zoom.cpp
  framework/crash_recovery.cpp
  framework/rendering_path.cpp)
target_link_libraries(nimbra_framework_window PUBLIC
  nimbra_framework_assets nimbra_framework_commands PkgConfig::WEBKIT PkgConfig::EGL)

add_library(nimbra_main_window STATIC
  app/main_window.cpp
  app/navigation_guard.cpp)
target_link_libraries(nimbra_main_window PUBLIC nimbra_framework_window nimbra_desktop_script)

add_executable(nimbra-lut-generator app/main.cpp)
target_link_libraries(nimbra-lut-generator PRIVATE nimbra_main_window nimbra_app_context nimbra_hub)

install(TARGETS nimbra-lut-generator RUNTIME DESTINATION bin)
install(FILES resources/nimbra-lut-generator.desktop DESTINATION share/applications)
foreach(size 16 24 32 48 64 256)
  install(FILES resources/icon/app-${size}.png DESTINATION share/icons/hicolor/${size}x${size}/apps
          RENAME nimbra-lut-generator.png)
endforeach()

if(NIMBRA_TESTS)
  # The same program that WebKit's WebDriver may drive, with a hub that tests can point at a
  # local server.
  add_executable(nimbra-lut-generator-webdriver app/main.cpp app/automation_seams.cpp)
  target_compile_definitions(nimbra-lut-generator-webdriver PRIVATE NIMBRA_AUTOMATION_BUILD)
  target_link_libraries(nimbra-lut-generator-webdriver PRIVATE nimbra_main_window nimbra_app_context nimbra_hub)

  # Window tests drag files onto the app's window from this small window.
  add_executable(nimbra-test-drag-source tests/window/drag_source.c)
  target_link_libraries(nimbra-test-drag-source PRIVATE PkgConfig::WEBKIT)
endif()

if(NIMBRA_TESTS)
  add_executable(window_unit_tests
    tests/window/navigation_guard_test.cpp
    tests/window/downloads_test.cpp
    tests/window/file_drops_test.cpp
    tests/window/zoom_test.cpp
    tests/window/rendering_path_test.cpp)
  target_link_libraries(window_unit_tests PRIVATE nimbra_main_window GTest::gtest_main)
  gtest_discover_tests(window_unit_tests TEST_PREFIX "window/" DISCOVERY_TIMEOUT 30)
endif()

if(NIMBRA_TESTS)
  # The real window in-process, under a display of its own.
  add_executable(window_tests tests/window/window_test.cpp)
  target_link_libraries(window_tests PRIVATE nimbra_main_window nimbra_app_context nimbra_hub GTest::gtest_main)
  add_test(NAME window/in_process
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/window/with_display.sh $<TARGET_FILE:window_tests>)
  set_tests_properties(window/in_process PROPERTIES TIMEOUT 180)
endif()

if(NIMBRA_TESTS)
  add_test(NAME window/install COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/window/install_test.sh ${CMAKE_BINARY_DIR})
endif()
