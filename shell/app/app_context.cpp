/*
 * Parses semantic version strings and assembles the application context from build constants:
 * configuration, embedded assets, window icons, package info, permission manifests and the main
 * window's grant. The assembly can run on a thread of its own with an 8 MiB stack, which is joined
 * before the result is moved out to the caller. Any exception that escapes the task on that thread
 * stops the process. The version is read from the end inward: first the build metadata after '+',
 * then the pre-release after '-', then exactly three numeric fields.
 */
#include "app/app_context.h"

#include <pthread.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace nimbra::app {
namespace {

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Rejects empty text, non-digits and leading zeros, so "0" passes and "01" does not; from_chars
// reports an error for values above 2^64-1, as in "18446744073709551616", so an overflowing field
// also gives nothing.
std::optional<std::uint64_t> numeric_identifier(std::string_view text) {
  if (!all_digits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Dot-separated identifiers of [0-9A-Za-z-]; numeric ones in a pre-release without leading zeros.
bool valid_identifiers(std::string_view text, bool pre_release) {
  // Each pass takes the text up to the next dot; an empty part catches leading, trailing or
  // doubled dots, so "alpha..1" fails on its second part.
  for (;;) {
    const std::size_t dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    if (part.empty()) return false;
    for (char c : part) {
      if (!is_identifier_char(c)) return false;
    }
    // Only pre-release parts must be well-formed numbers: "rc.01" fails, while "+build.01" passes
    // because build metadata is checked with pre_release false.
    if (pre_release && all_digits(part) && !numeric_identifier(part)) return false;
    if (dot == std::string_view::npos) return true;
    text.remove_prefix(dot + 1);
  }
}

// Every default command of each core manifest, then of the opener manifest, is granted to window
// "main", and the opener may only open mailto, tel, http and https addresses.
framework::PermissionSet main_window_grant(const std::vector<framework::PermissionManifest>& core,
                                           const framework::PermissionManifest& opener) {
  framework::PermissionSet permissions;
  auto grant_all = [&](const framework::PermissionManifest& manifest) {
    for (const std::string& command : manifest.default_commands) {
      permissions.grants.push_back({command, "main"});
    }
  };
  for (const framework::PermissionManifest& manifest : core) grant_all(manifest);
  grant_all(opener);
  permissions.opener_scope.allow = {"mailto:*", "tel:*", "http://*", "https://*"};
  return permissions;
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion version;
  // '+' is split off before '-' is searched, so the dash in "1.0.0+build-7" stays in the build
  // metadata; the first remaining dash opens the pre-release, so "1.0.0-rc-1" gives pre-release
  // "rc-1".
  const std::size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    version.build = text.substr(plus + 1);
    if (!valid_identifiers(version.build, false)) return std::nullopt;
    text = text.substr(0, plus);
  }
  const std::size_t dash = text.find('-');
  if (dash != std::string_view::npos) {
    version.pre_release = text.substr(dash + 1);
    if (!valid_identifiers(version.pre_release, true)) return std::nullopt;
    text = text.substr(0, dash);
  }
  std::uint64_t* const fields[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t dot = text.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    const std::optional<std::uint64_t> value = numeric_identifier(text.substr(0, dot));
    if (!value) return std::nullopt;
    *fields[i] = *value;
    text = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  }
  return version;
}

AppContext build_app_context(const framework::AssetTableDescriptor& table) {
  return build_app_context(table, embedded_icon_system(embedded_icon_files));
}

AppContext build_app_context(const framework::AssetTableDescriptor& table, const IconSystem& icons) {
  AppContext context;
  context.config = Configuration{
      .product_name = std::string(kProductName),
      .version = std::string(kVersion),
      .identifier = std::string(kIdentifier),
      .frontend_dist = "../dist",
      .bundle_icons = {"icons/icon.ico", "icons/icon.png"},
  };
  context.assets = std::make_unique<framework::EmbeddedAssets>(table);
  context.default_window_icon = load_default_window_icon(icons);
  // The default icon comes first, and embedded images are added only when their width differs from
  // it, so its size is not listed twice; without a default icon every embedded image is added.
  if (context.default_window_icon) context.window_icons.push_back(*context.default_window_icon);
  for (RgbaImage& image : embedded_icon_images(embedded_icon_files)) {
    if (!context.default_window_icon || image.width != context.default_window_icon->width)
      context.window_icons.push_back(std::move(image));
  }

  const std::optional<SemanticVersion> version = parse_semantic_version(kVersion);
  // A version constant that does not parse stops the process here rather than leaving package_info
  // half filled.
  if (!version) fatal_stop("the package version is not a semantic version");
  context.package_info = PackageInfo{
      .name = std::string(kProductName),
      .version = *version,
      .authors = std::string(kMakerName),
      .description = "Nimbra App \u2013 " + std::string(kMakerName),
      .package_name = "nimbra-app",
  };

  context.permission_manifests = framework::core_permission_manifests();
  const framework::PermissionManifest opener = framework::opener_permission_manifest();
  // The opener is granted inside main_window_grant and only appended afterwards, so its commands
  // are granted once.
  context.permissions = main_window_grant(context.permission_manifests, opener);
  context.permission_manifests.push_back(opener);
  context.invocation_pattern = InvocationPattern::plain;
  return context;
}

void run_on_context_thread(const std::function<void()>& task) {
  struct Start {
    static void* run(void* argument) {
      pthread_setname_np(pthread_self(), "app-context");
      try {
        (*static_cast<const std::function<void()>*>(argument))();
      } catch (const std::exception& error) {
        fatal_stop(error.what());
      } catch (...) {
        fatal_stop("unknown failure while building the application context");
      }
      return nullptr;
    }
  };

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextThreadStack);
  pthread_t thread;
  // The task is passed as a pointer to the caller's object; pthread_join below waits for the
  // thread before that object can go out of scope, and the task is only called, never changed.
  const int error =
      pthread_create(&thread, &attributes, &Start::run, const_cast<std::function<void()>*>(&task));
  pthread_attr_destroy(&attributes);
  if (error != 0) fatal_stop(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
  pthread_join(thread, nullptr);
}

AppContext build_app_context_on_context_thread(const framework::AssetTableDescriptor& table) {
  // The optional receives the context on the other thread; run_on_context_thread returns only
  // after the join, so the move below follows the thread's write.
  std::optional<AppContext> context;
  run_on_context_thread([&] { context.emplace(build_app_context(table)); });
  return std::move(*context);
}

}  // namespace nimbra::app
