# The application context: the embedded asset table, the serving contract, the permission set,
# the default window icon and the executable's resources.

pkg_check_modules(GDK_PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)

# Build-time generator of embedded tables.
add_executable(asset_table_gen tools/asset_table_gen.cpp)
target_include_directories(asset_table_gen PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(asset_table_gen PRIVATE PkgConfig::BROTLI PkgConfig::GLIB)

# nimbra_asset_table(<output.cpp> SYMBOL <ns::name> ROOT <dir> ITEMS <item>... [REQUIRE <path>...]
#                    [EXCLUDE <path>...])
# Generates a table source from the files below ROOT/ITEM, leaving out the EXCLUDE paths; the glob
# makes a new, changed or removed file regenerate it.
function(nimbra_asset_table output)
  cmake_parse_arguments(PARSE_ARGV 1 TABLE "" "SYMBOL;ROOT" "ITEMS;REQUIRE;EXCLUDE")
  string(REGEX MATCH "^(.*)::([^:]+)$" _ "${TABLE_SYMBOL}")
  set(args --out ${output} --namespace ${CMAKE_MATCH_1} --symbol ${CMAKE_MATCH_2})
  foreach(path IN LISTS TABLE_REQUIRE)
    list(APPEND args --require ${path})
  endforeach()
  foreach(path IN LISTS TABLE_EXCLUDE)
    list(APPEND args --exclude ${path})
  endforeach()
  set(globs)
  foreach(item IN LISTS TABLE_ITEMS)
    list(APPEND globs ${TABLE_ROOT}/${item} ${TABLE_ROOT}/${item}/*)
  endforeach()
  file(GLOB_RECURSE inputs CONFIGURE_DEPENDS LIST_DIRECTORIES false ${globs})
  # The list of inputs changes on disk only when a file comes or goes, so a removal regenerates too.
  string(REPLACE ";" "\n" listing "${inputs}")
  file(CONFIGURE OUTPUT ${output}.inputs CONTENT "${listing}\n")
  add_custom_command(OUTPUT ${output}
    COMMAND asset_table_gen ${args} ${TABLE_ROOT} ${TABLE_ITEMS}
    DEPENDS asset_table_gen ${inputs} ${output}.inputs
    COMMENT "Embedding ${TABLE_SYMBOL}"
    VERBATIM)
endfunction()

set(NIMBRA_GENERATED ${CMAKE_CURRENT_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${NIMBRA_GENERATED})

# Every request of the app origin falls back to "/index.html", so the build insists on it. The
# desktop page script is injected as text (page_script.cmake), never served.
nimbra_asset_table(${NIMBRA_GENERATED}/page_assets.cpp
  SYMBOL nimbra::app::embedded_page_assets
  ROOT ${CMAKE_SOURCE_DIR}
  ITEMS index.html lut-generator assets
  REQUIRE /index.html
  EXCLUDE /lut-generator/desktop.js)

# Our icon at several sizes, the source of the default window icon.
nimbra_asset_table(${NIMBRA_GENERATED}/icon_files.cpp
  SYMBOL nimbra::app::embedded_icon_files
  ROOT ${CMAKE_CURRENT_SOURCE_DIR}/resources/icon
  ITEMS .)

add_library(nimbra_framework_assets STATIC
  framework/assets.cpp
  framework/asset_serving.cpp
  framework/permissions.cpp)
target_include_directories(nimbra_framework_assets PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(nimbra_framework_assets PUBLIC nimbra_framework_core PkgConfig::BROTLI)

# The page table is compiled here and into the fuzzer: both wait for this one target to make it,
# or a parallel build may write it from each at once and fail.
add_custom_target(nimbra_page_assets_source DEPENDS ${NIMBRA_GENERATED}/page_assets.cpp)

add_library(nimbra_page_assets STATIC ${NIMBRA_GENERATED}/page_assets.cpp ${NIMBRA_GENERATED}/icon_files.cpp)
target_link_libraries(nimbra_page_assets PUBLIC nimbra_framework_assets)
add_dependencies(nimbra_page_assets nimbra_page_assets_source)

add_library(nimbra_app_context STATIC
  app/app_context.cpp
  app/window_icon.cpp)
target_link_libraries(nimbra_app_context PUBLIC nimbra_framework_assets nimbra_page_assets
  PkgConfig::GDK_PIXBUF Threads::Threads)
target_compile_definitions(nimbra_app_context PUBLIC NIMBRA_VERSION="${PROJECT_VERSION}")

# Benchmark of look-up and decompression over the real table (bench/assets/run.sh).
add_executable(asset_bench ${CMAKE_SOURCE_DIR}/bench/assets/asset_bench.cpp)
target_link_libraries(asset_bench PRIVATE nimbra_page_assets)

if(NIMBRA_TESTS)
  set(NIMBRA_CONTEXT_TESTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/context)

  # A small site of our own for the serving contract.
  nimbra_asset_table(${NIMBRA_GENERATED}/fixture_assets.cpp
    SYMBOL fixture::site_assets
    ROOT ${NIMBRA_CONTEXT_TESTS}/fixture/site
    ITEMS index.html lut-generator assets
    REQUIRE /index.html)

  add_executable(context_tests
    tests/context/asset_table_test.cpp
    tests/context/serving_test.cpp
    tests/context/permissions_test.cpp
    tests/context/window_icon_test.cpp
    tests/context/app_context_test.cpp
    ${NIMBRA_GENERATED}/fixture_assets.cpp)
  target_link_libraries(context_tests PRIVATE nimbra_app_context GTest::gtest_main ${CMAKE_DL_LIBS})
  target_compile_definitions(context_tests PRIVATE
    NIMBRA_CXX="${CMAKE_CXX_COMPILER}"
    NIMBRA_SHELL_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    NIMBRA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    NIMBRA_FIXTURE_SITE="${NIMBRA_CONTEXT_TESTS}/fixture/site"
    NIMBRA_ICON_DIR="${CMAKE_CURRENT_SOURCE_DIR}/resources/icon"
    NIMBRA_ASSET_TABLE_GEN="$<TARGET_FILE:asset_table_gen>")
  gtest_discover_tests(context_tests TEST_PREFIX "context/" DISCOVERY_TIMEOUT 30)

  # The executable's resources, compiled by the Windows resource compiler where it is installed
  # (the host's preprocessor stands in for the cross compiler's), then read back.
  find_program(NIMBRA_WINDRES x86_64-w64-mingw32-windres)
  if(NIMBRA_WINDRES)
    set(res_file ${CMAKE_CURRENT_BINARY_DIR}/nimbra.res)
    add_test(NAME context/windows_resources_compile
      COMMAND ${NIMBRA_WINDRES} --preprocessor=cpp
              -I ${CMAKE_CURRENT_SOURCE_DIR}/resources/icon -I ${CMAKE_CURRENT_SOURCE_DIR}/resources
              ${CMAKE_CURRENT_SOURCE_DIR}/resources/nimbra.rc -O res -o ${res_file})
    set_tests_properties(context/windows_resources_compile PROPERTIES FIXTURES_SETUP windows_resources)
    add_executable(context_resource_tests tests/context/resources_test.cpp)
    target_link_libraries(context_resource_tests PRIVATE nimbra_app_context GTest::gtest_main)
    add_test(NAME context/windows_resources COMMAND context_resource_tests)
    set_tests_properties(context/windows_resources PROPERTIES
      FIXTURES_REQUIRED windows_resources ENVIRONMENT NIMBRA_RES_FILE=${res_file})
  else()
    message(WARNING "x86_64-w64-mingw32-windres not found: the Windows resources are not checked")
  endif()

  # Fuzzing the request-path handling with libFuzzer: clang builds it apart from the main compiler.
  find_program(NIMBRA_CLANGXX NAMES clang++ clang++-14 REQUIRED)
  set(fuzz_binary ${CMAKE_CURRENT_BINARY_DIR}/serve_path_fuzz)
  set(fuzz_sources
    ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/serve_path_fuzz.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/framework/assets.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/framework/asset_serving.cpp
    ${NIMBRA_GENERATED}/page_assets.cpp)
  add_custom_command(OUTPUT ${fuzz_binary}
    COMMAND ${NIMBRA_CLANGXX} -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined
            -fno-sanitize-recover=undefined -I${CMAKE_CURRENT_SOURCE_DIR} ${fuzz_sources}
            -lbrotlidec -o ${fuzz_binary}
    DEPENDS ${fuzz_sources} framework/assets.h framework/asset_serving.h
    COMMENT "Building the request-path fuzzer with clang"
    VERBATIM)
  add_custom_target(serve_path_fuzz ALL DEPENDS ${fuzz_binary})
  add_dependencies(serve_path_fuzz nimbra_page_assets_source)
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/fuzz-corpus)
  add_test(NAME context/fuzz_request_path
    COMMAND ${fuzz_binary} -max_total_time=20 -timeout=5 -rss_limit_mb=2048
            ${CMAKE_CURRENT_BINARY_DIR}/fuzz-corpus ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/seeds)
  set_tests_properties(context/fuzz_request_path PROPERTIES TIMEOUT 120)
endif()
