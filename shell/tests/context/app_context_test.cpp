// The application context: its values, the version parse, and its one build on the context thread.
#include "app/app_context.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "framework/asset_serving.h"

using namespace nimbra;

namespace {

// Builds the context directly on the calling thread and checks every constant it carries: config,
// package info, icons and the asset table.
TEST(AppContext, CarriesTheBuildsConstants) {
  const app::AppContext context = app::build_app_context(app::embedded_page_assets);
  EXPECT_EQ(context.config.product_name, "Nimbra LUT Generator");
  EXPECT_EQ(context.config.version, "1.0.0");
  EXPECT_EQ(context.config.identifier, "org.example.cadrelle.nimbra-lut-generator");
  EXPECT_EQ(context.config.frontend_dist, "../dist");
  EXPECT_EQ(context.config.bundle_icons, (std::vector<std::string>{"icons/icon.ico", "icons/icon.png"}));
  EXPECT_TRUE(context.config.windows.empty());
  EXPECT_FALSE(context.config.security.content_security_policy);
  EXPECT_TRUE(context.config.security.extra_headers.empty());
  EXPECT_TRUE(context.config.security.asset_protocol_scope.empty());
  EXPECT_FALSE(context.config.global_script_api);
  EXPECT_TRUE(context.global_api_scripts.empty());
  EXPECT_EQ(context.invocation_pattern, app::InvocationPattern::plain);

  EXPECT_EQ(context.package_info.name, "Nimbra LUT Generator");
  EXPECT_EQ(context.package_info.version, (app::SemanticVersion{1, 0, 0, "", ""}));
  EXPECT_EQ(context.package_info.authors, "CADRELLE");
  EXPECT_EQ(context.package_info.description, "Nimbra App \u2013 CADRELLE");
  EXPECT_EQ(context.package_info.package_name, "nimbra-app");

  ASSERT_TRUE(context.default_window_icon);
  EXPECT_EQ(context.default_window_icon->width, 32);
  EXPECT_EQ(context.default_window_icon->height, 32);
  std::vector<int> sizes;
  for (const auto& icon : context.window_icons) {
    EXPECT_EQ(icon.width, icon.height);
    // Icons are square RGBA with four bytes per pixel, so a 32 by 32 icon holds 4096 bytes.
    EXPECT_EQ(icon.pixels.size(), static_cast<std::size_t>(icon.width) * icon.height * 4);
    sizes.push_back(icon.width);
  }
  EXPECT_EQ(sizes, (std::vector<int>{32, 16, 24, 48, 64, 256})) << "the default icon first, then every other size";
  // The first window icon holds the same pixels as the default icon, not just the same size.
  EXPECT_EQ(context.window_icons.front().pixels, context.default_window_icon->pixels);

  ASSERT_TRUE(context.assets);
  // A request for "/" resolves to the key "/index.html".
  const auto served = framework::serve_asset(*context.assets, "/");
  ASSERT_TRUE(served);
  EXPECT_EQ(served->key, "/index.html");
  EXPECT_TRUE(context.assets->script_hashes("/index.html").empty());
}

TEST(SemanticVersion, ParsesTheStandardForm) {
  using V = app::SemanticVersion;
  EXPECT_EQ(app::parse_semantic_version("1.0.0"), (V{1, 0, 0, "", ""}));
  EXPECT_EQ(app::parse_semantic_version("10.20.30"), (V{10, 20, 30, "", ""}));
  EXPECT_EQ(app::parse_semantic_version("1.2.3-rc.1+build-7.x"), (V{1, 2, 3, "rc.1", "build-7.x"}));
  EXPECT_EQ(app::parse_semantic_version("1.2.3-alpha-1"), (V{1, 2, 3, "alpha-1", ""}));
  EXPECT_EQ(app::parse_semantic_version("1.2.3+001"), (V{1, 2, 3, "", "001"}));
  // The rejected forms include leading zeros, an empty pre-release or build part, an empty
  // identifier, a non-ASCII identifier, a leading space and a major number too large to hold.
  for (const char* bad : {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.0.0-", "1.0.0+", "1.0.0-01", "1..0",
                          "1.0.x", "v1.0.0", "1.0.0-a..b", "1.0.0-ä", " 1.0.0", "99999999999999999999.0.0"}) {
    EXPECT_EQ(app::parse_semantic_version(bad), std::nullopt) << bad;
  }
}

// The task captures locals by reference. That is sound only because run_on_context_thread joins
// before it returns, which `finished` confirms. The 50 ms sleep makes an early return show up as a
// failure.
TEST(ContextThread, RunsTheTaskOnceOnItsOwnThreadWith8MiBAndWaitsForIt) {
  const pthread_t caller = pthread_self();
  int runs = 0;
  bool other_thread = false;
  std::size_t stack = 0;
  char name[32] = {};
  std::atomic<bool> finished{false};
  app::run_on_context_thread([&] {
    ++runs;
    other_thread = !pthread_equal(pthread_self(), caller);
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    pthread_getname_np(pthread_self(), name, sizeof name);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    finished = true;
  });
  EXPECT_TRUE(finished);  // joined before returning
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(other_thread);
  // 0x800000 is 8 × 1024 × 1024 bytes.
  EXPECT_GE(stack, 0x800000u);
  EXPECT_STREQ(name, "app-context");
}

TEST(ContextThread, BuildsTheWholeContextBeforeHandingItBack) {
  const app::AppContext context = app::build_app_context_on_context_thread(app::embedded_page_assets);
  EXPECT_EQ(context.package_info.name, "Nimbra LUT Generator");
  ASSERT_TRUE(context.assets);
  EXPECT_TRUE(context.assets->get("/lut-generator/index.html"));
  // The same 94 grants that the permission tests count for window "main".
  EXPECT_EQ(context.permissions.grants.size(), 94u);
}

// Leaves the process too little address space for another 8 MiB stack.
void limit_address_space() {
  // The first field of statm is the process's total size in pages. For example, 50,000 pages of
  // 4096 bytes come to about 195 MiB, so the limit is about 197 MiB, and another 8 MiB mapping no
  // longer fits.
  std::ifstream statm("/proc/self/statm");
  unsigned long pages = 0;
  statm >> pages;
  const rlim_t limit = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + 2 * 1024 * 1024;
  const rlimit bounds{limit, limit};
  setrlimit(RLIMIT_AS, &bounds);
}

TEST(ContextThreadDeathTest, AThreadThatCannotBeMadeStopsTheProcess) {
  // With the threadsafe style, the child re-executes the binary to run only this test, instead of
  // forking a process that may already hold threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child must exit with code 7 and print the fixed message followed by the reason the thread
  // could not be made.
  EXPECT_EXIT(
      {
        limit_address_space();
        app::run_on_context_thread([] {});
      },
      testing::ExitedWithCode(7), "unable to create thread with 8MiB stack: .+");
}

TEST(ContextThreadDeathTest, AFailureInsideTheTaskStopsTheProcessFromThatThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exception does not reach the caller. The process ends from the context thread, naming that
  // thread and a position in app_context.cpp, with the message on the next line.
  EXPECT_EXIT(app::run_on_context_thread([] { throw std::runtime_error("context broke"); }),
              testing::ExitedWithCode(7),
              "thread 'app-context' stopped at .*app_context.cpp:[0-9]+:[0-9]+:\ncontext broke");
}

TEST(FatalStopDeathTest, ReportsThreadPositionAndMessageThenEndsWithoutExitHandlers) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pattern is anchored at both ends, so any output from the atexit handler would break the
  // match. The position it expects is in this file, which means fatal_stop reports its caller's
  // position.
  EXPECT_EXIT(
      {
        std::atexit([] { ::write(2, "exit handler ran", 16); });
        app::fatal_stop("Nimbra App konnte nicht gestartet werden: kaputt");
      },
      testing::ExitedWithCode(7),
      "^thread '[^']+' stopped at .*app_context_test.cpp:[0-9]+:[0-9]+:\nNimbra App konnte nicht gestartet "
      "werden: kaputt\n$");
}

}  // namespace
