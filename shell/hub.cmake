# The hub request command: framework invocations and pools, command router, zk_fetch, hub job.
set(NIMBRA_SHELL_DIR ${CMAKE_CURRENT_LIST_DIR})

add_library(nimbra_framework_commands STATIC
  ${NIMBRA_SHELL_DIR}/framework/invocation.cpp
  ${NIMBRA_SHELL_DIR}/framework/thread_pool.cpp
  ${NIMBRA_SHELL_DIR}/framework/async_runtime.cpp)
target_include_directories(nimbra_framework_commands PUBLIC ${NIMBRA_SHELL_DIR})
target_link_libraries(nimbra_framework_commands PUBLIC nimbra_framework_core nlohmann_json::nlohmann_json PkgConfig::GLIB Threads::Threads)

# The trusted roots of the hub client: Debian's CA bundle, compiled into the executable.
set(NIMBRA_CA_BUNDLE /etc/ssl/certs/ca-certificates.crt CACHE FILEPATH "PEM bundle of the hub client's trusted roots")
if(NOT EXISTS ${NIMBRA_CA_BUNDLE})
  message(FATAL_ERROR "CA bundle ${NIMBRA_CA_BUNDLE} not found (Debian package ca-certificates)")
endif()
configure_file(${NIMBRA_SHELL_DIR}/tools/hub_trusted_roots.cpp.in ${CMAKE_CURRENT_BINARY_DIR}/hub_trusted_roots.cpp @ONLY)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/hub_trusted_roots.cpp PROPERTIES OBJECT_DEPENDS ${NIMBRA_CA_BUNDLE})

add_library(nimbra_hub STATIC
  ${NIMBRA_SHELL_DIR}/app/command_router.cpp
  ${NIMBRA_SHELL_DIR}/app/zk_fetch.cpp
  ${NIMBRA_SHELL_DIR}/app/hub_request_job.cpp
  ${NIMBRA_SHELL_DIR}/app/hub_gzip_reader.cpp
  ${NIMBRA_SHELL_DIR}/app/hub_redirect.cpp
  ${NIMBRA_SHELL_DIR}/app/hub_trusted_roots.cpp
  ${CMAKE_CURRENT_BINARY_DIR}/hub_trusted_roots.cpp)
find_package(OpenSSL REQUIRED)
target_link_libraries(nimbra_hub PUBLIC nimbra_framework_commands CURL::libcurl OpenSSL::SSL)
target_compile_definitions(nimbra_hub PRIVATE NIMBRA_VERSION="${PROJECT_VERSION}")

if(NIMBRA_TESTS)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  find_package(ZLIB REQUIRED)

  add_library(nimbra_hub_test_server STATIC
    ${NIMBRA_SHELL_DIR}/tests/hub/test_server.cpp
    ${NIMBRA_SHELL_DIR}/tests/hub/raw_tls_server.cpp)
  target_include_directories(nimbra_hub_test_server PUBLIC ${NIMBRA_SHELL_DIR}/tests/hub)
  target_link_libraries(nimbra_hub_test_server PUBLIC nimbra_hub PkgConfig::HTTPLIB ZLIB::ZLIB)

  add_executable(hub_tests
    ${NIMBRA_SHELL_DIR}/tests/hub/invocation_test.cpp
    ${NIMBRA_SHELL_DIR}/tests/hub/async_runtime_test.cpp
    ${NIMBRA_SHELL_DIR}/tests/hub/zk_fetch_args_test.cpp
    ${NIMBRA_SHELL_DIR}/tests/hub/hub_request_test.cpp
    ${NIMBRA_SHELL_DIR}/tests/hub/concurrency_test.cpp)
  target_link_libraries(hub_tests PRIVATE nimbra_hub_test_server GTest::gtest_main)
  # The body-limit cases move 64 MiB twice over TLS: about a minute on two busy cores, so the
  # limit, which only catches a hang, leaves room for a machine busier still.
  gtest_discover_tests(hub_tests TEST_PREFIX "hub/" DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 600)

  # Benchmark against the same local server; run it with bench/hub/run.sh.
  add_executable(hub_bench ${NIMBRA_SHELL_DIR}/../bench/hub/hub_bench.cpp)
  target_link_libraries(hub_bench PRIVATE nimbra_hub_test_server)
endif()
