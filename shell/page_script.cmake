# The desktop page script: lut-generator/desktop.js embedded as text, with the hub origin
# written in from HUB_PREFIX when the program first asks for it.
set(NIMBRA_DESKTOP_SCRIPT ${CMAKE_SOURCE_DIR}/lut-generator/desktop.js)
set(NIMBRA_DESKTOP_SCRIPT_CPP ${CMAKE_CURRENT_BINARY_DIR}/generated/desktop_script_text.cpp)
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/generated)

add_custom_command(OUTPUT ${NIMBRA_DESKTOP_SCRIPT_CPP}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${NIMBRA_DESKTOP_SCRIPT} -DOUTPUT=${NIMBRA_DESKTOP_SCRIPT_CPP}
          -DNAMESPACE=nimbra::app::generated -DSYMBOL=desktop_script_file
          -P ${CMAKE_CURRENT_SOURCE_DIR}/tools/embed_text.cmake
  DEPENDS ${NIMBRA_DESKTOP_SCRIPT} ${CMAKE_CURRENT_SOURCE_DIR}/tools/embed_text.cmake
  COMMENT "Embedding the desktop page script"
  VERBATIM)

add_library(nimbra_desktop_script STATIC app/desktop_page_script.cpp ${NIMBRA_DESKTOP_SCRIPT_CPP})
target_include_directories(nimbra_desktop_script PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

if(NIMBRA_TESTS)
  add_executable(desktop_script_tests tests/app/desktop_page_script_test.cpp)
  target_link_libraries(desktop_script_tests PRIVATE nimbra_desktop_script GTest::gtest_main)
  target_compile_definitions(desktop_script_tests PRIVATE NIMBRA_DESKTOP_SCRIPT="${NIMBRA_DESKTOP_SCRIPT}")
  gtest_discover_tests(desktop_script_tests TEST_PREFIX "app/" DISCOVERY_TIMEOUT 30)
endif()
