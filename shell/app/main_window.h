// The application's one window, "main": the embedded page in a web view, the desktop page
// script, the navigation guard, and files dropped on the page left to the page.
#pragma once

#include <optional>
#include <string>

#include "framework/application.h"
#include "framework/window.h"

namespace nimbra::app {

inline constexpr const char* kMainWindowLabel = "main";
inline constexpr const char* kAppEntry = "index.html";
inline constexpr framework::Size kMainWindowSize{1440, 900};
inline constexpr framework::Size kMainWindowMinimumSize{960, 600};
inline constexpr framework::Rgba kMainWindowBackground{0x1C, 0x1C, 0x1E, 0xFF};

// The setup step: creates window "main"; the error of its creation, unchanged, otherwise nothing.
std::optional<std::string> setup_main_window(const framework::AppHandle& app);

}  // namespace nimbra::app
