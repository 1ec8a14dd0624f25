// The real main window in this process: the page served from the embedded assets, the bridge,
// the navigation guard and files dropped on the page. Runs under a display (with_display.sh).
#include <chrono>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include "app/app_context.h"
#include "app/command_router.h"
#include "app/main_window.h"
#include "framework/application.h"
#include "framework/downloads.h"
#include "framework/file_drops.h"
#include "file_uri.h"
#include "framework/url_opener.h"
#include "framework/window.h"

namespace nimbra {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::vector<std::string> opened_urls;
WebKitWebView* view = nullptr;  // the main window's web view

// Runs the main loop until `done` or the limit; false on time-out.
template <class Done>
bool pump_until(Done done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

struct ScriptResult {
  bool done = false;
  std::string json;   // the awaited value as JSON
  std::string error;  // the rejection, if any
};

// Runs `body` as an async function in the page and waits for its value.
ScriptResult run_script(WebKitWebView* view, const std::string& body) {
  ScriptResult result;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* object, GAsyncResult* async, gpointer data) {
        auto* result = static_cast<ScriptResult*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(object), async, &error);
        if (value) {
          gchar* json = jsc_value_to_json(value, 0);
          result->json = json ? json : "null";
          g_free(json);
          g_object_unref(value);
        } else {
          result->error = error ? error->message : "unknown error";
          g_clear_error(&error);
        }
        result->done = true;
      },
      &result);
  EXPECT_TRUE(pump_until([&] { return result.done; })) << "script never finished: " << body;
  return result;
}

nlohmann::json value_of(WebKitWebView* view, const std::string& body) {
  const ScriptResult result = run_script(view, body);
  EXPECT_EQ(result.error, "") << body;
  return result.json.empty() ? nlohmann::json() : nlohmann::json::parse(result.json);
}

class MainWindow : public ::testing::Test {
 protected:
  static inline framework::AppHandle app;
  static inline fs::path files;

  static void SetUpTestSuite() {
    framework::ApplicationBuilder builder;
    builder.plugin(std::make_unique<framework::UrlOpener>([](const std::string& url) -> std::optional<std::string> {
      opened_urls.push_back(url);
      return std::nullopt;
    }));
    builder.invoke_handler(app::command_router);
    app::AppContext context = app::build_app_context_on_context_thread(app::embedded_page_assets);
    auto built = std::move(builder).build(framework::FrameworkContext{
        .product_name = context.package_info.name,
        .assets = std::move(context.assets),
        .permissions = std::move(context.permissions),
        .default_window_icon = std::move(context.default_window_icon),
    });
    ASSERT_TRUE(std::holds_alternative<framework::AppHandle>(built)) << std::get<std::string>(built);
    app = std::get<framework::AppHandle>(built);
    ASSERT_EQ(app::setup_main_window(app), std::nullopt);
    view = app->window(app::kMainWindowLabel)->web_view();

    files = fs::temp_directory_path() / ("nimbra-window-test-" + std::to_string(::getpid()));
    fs::create_directories(files / "a folder");
    GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 64, 48);
    gdk_pixbuf_fill(picture, 0x3366aaff);
    gdk_pixbuf_save(picture, (files / "reference.png").c_str(), "png", nullptr, nullptr);
    g_object_unref(picture);
    std::ofstream(files / "notes.txt") << "not a picture";
  }

  static void TearDownTestSuite() { fs::remove_all(files); }

  void SetUp() override {
    ASSERT_TRUE(pump_until([] {
      const char* uri = webkit_web_view_get_uri(view);
      return uri && std::string_view(uri).ends_with("/lut-generator/index.html") &&
             !webkit_web_view_is_loading(view);
    })) << "the page never loaded";
    ASSERT_EQ(value_of(view, "return await new Promise((r) => { const t = () => "
                             "document.querySelector('#sliders input[type=range]') ? r(true) : setTimeout(t, 20); t(); });"),
              true);
    opened_urls.clear();
  }

  // Drops the captured files on an element and resolves to the number of files the page's
  // handler was given.
  static nlohmann::json drop_on(const std::string& selector, const std::vector<std::string>& uris) {
    app->file_drops().capture(uris);
    return value_of(view, "return await new Promise((resolve) => {"
                          "  addEventListener('drop', (e) => resolve([...e.dataTransfer.files].map((f) => [f.name, f.type, f.size])), { once: true });"
                          "  document.querySelector('" + selector + "').dispatchEvent(new DragEvent('drop', "
                          "    { bubbles: true, cancelable: true, dataTransfer: new DataTransfer() }));"
                          "});");
  }

  static int reference_tiles() {
    return value_of(view, "return await new Promise((r) => setTimeout(() => r(document.querySelectorAll('#dRef .rf').length), 300));")
        .get<int>();
  }
};

TEST_F(MainWindow, ShowsTheLutPageWithTheDesktopTexts) {
  const nlohmann::json texts = value_of(view, "return [document.title, document.body.innerText.includes('Version 1.0.0 \u00b7 Linux'),"
                                              " document.body.innerText.includes('in der App')];");
  EXPECT_EQ(texts[1], true);
  EXPECT_EQ(texts[2], true);
  GtkWidget* window = app->window(app::kMainWindowLabel)->gtk_window();
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "Nimbra LUT Generator");
}

TEST_F(MainWindow, TheWebViewDrawsOnTheChosenPath) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  const bool cpu = app->rendering_path() == framework::RenderingPath::kCpu;
  EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(settings) == WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, cpu);
  EXPECT_EQ(webkit_settings_get_enable_2d_canvas_acceleration(settings), !cpu);
}

TEST_F(MainWindow, BridgeAnswersWithPlainTexts) {
  const struct {
    const char* call;
    const char* expected;
  } cases[] = {
      {"invoke('zk_fetch', 5)", "invalid invocation: the arguments must be an object of JSON values"},
      {"invoke('no_such_command', {})", "command no_such_command not found"},
      {"invoke('window.close', {})", "command window.close not allowed for window main by the permission set"},
      {"invoke('opener.open_url', { url: 'file:///etc/passwd' })", "URL not allowed by the opener scope: file:///etc/passwd"},
      {"invoke('opener.open_url', { url: 'javascript:alert(1)' })", "URL not allowed by the opener scope: javascript:alert(1)"},
      {"invoke('zk_fetch', { url: 'https://example.org/', method: 'GET' })", "nicht erlaubt"},
  };
  for (const auto& c : cases) {
    const nlohmann::json answer = value_of(
        view, std::string("try { await window.__NIMBRA_BRIDGE__.") + c.call +
                  "; return 'resolved'; } catch (e) { return [typeof e, e]; }");
    EXPECT_EQ(answer, nlohmann::json::array({"string", c.expected})) << c.call;
  }
  EXPECT_EQ(value_of(view, "return await window.__NIMBRA_BRIDGE__.invoke('opener.open_url', { url: 'mailto:info@example.org' });"),
            nullptr);
  EXPECT_EQ(opened_urls, std::vector<std::string>{"mailto:info@example.org"});
}

TEST_F(MainWindow, ForgedAndFramedCallsAreRefused) {
  const nlohmann::json forged = value_of(
      view, "try { await window.webkit.messageHandlers.nimbra.postMessage({ secret: 'guess', command: 'zk_fetch', args: {} });"
            " return 'answered'; } catch (e) { return e.message; }");
  EXPECT_EQ(forged, "invocation refused: not from the app's own page");
  const nlohmann::json framed = value_of(
      view, "const f = document.createElement('iframe'); document.body.append(f);"
            "const w = f.contentWindow;"
            "const result = [typeof w.__NIMBRA_BRIDGE__];"
            "try { await w.webkit.messageHandlers.nimbra.postMessage({ command: 'opener.open_url', args: { url: 'https://example.org/' } });"
            " result.push('answered'); } catch (e) { result.push(e.message); }"
            "f.remove(); return result;");
  EXPECT_EQ(framed, nlohmann::json::array({"undefined", "invocation refused: not from the app's own page"}));
  EXPECT_TRUE(opened_urls.empty());
}

TEST_F(MainWindow, OutsideAddressesOpenInTheBrowserAndThePageStays) {
  run_script(view, "location.href = 'https://Example.org'; return true;");
  ASSERT_TRUE(pump_until([] { return !opened_urls.empty(); }));
  EXPECT_EQ(opened_urls, std::vector<std::string>{"https://example.org/"});
  EXPECT_TRUE(std::string_view(webkit_web_view_get_uri(view)).ends_with("/lut-generator/index.html"));
}

TEST_F(MainWindow, DroppedFilesReachThePageDropHandlers) {
  EXPECT_EQ(drop_on("#dRef", {test::file_uri(files / "reference.png")}),
            nlohmann::json::parse(R"([["reference.png", "image/png", )" +
                                  std::to_string(fs::file_size(files / "reference.png")) + "]]"));
  EXPECT_EQ(reference_tiles(), 1);

  // A folder is left out and a file that is no picture is skipped by the page.
  EXPECT_EQ(drop_on("#dRef", {test::file_uri(files / "a folder"), test::file_uri(files / "notes.txt")}).size(), 1u);
  EXPECT_EQ(reference_tiles(), 1);

  // A dropped file is never served twice, nor a file that was not dropped.
  EXPECT_EQ(value_of(view, "try { await fetch('/.nimbra-drop/anything/0'); return 'served'; } catch (e) { return 'refused'; }"),
            "refused");
}

// A small window above the main window that offers files as a drag source, and a real mouse drag
// from it (xdotool through XTest), so the whole native drop path runs as it does for a user.
class DragSource {
 public:
  explicit DragSource(std::vector<std::string> uris) : uris_(std::move(uris)) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_keep_above(GTK_WINDOW(window_), TRUE);
    gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window_), 80, 80);
    GtkWidget* area = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window_), area);
    GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
    gtk_drag_source_set(area, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
    g_signal_connect(area, "drag-data-get",
                     G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer self) {
                       const auto& uris = static_cast<DragSource*>(self)->uris_;
                       std::vector<gchar*> list;
                       for (const auto& uri : uris) list.push_back(const_cast<gchar*>(uri.c_str()));
                       list.push_back(nullptr);
                       gtk_selection_data_set_uris(data, list.data());
                     }),
                     this);
    gtk_window_move(GTK_WINDOW(window_), 0, 0);
    gtk_widget_show_all(window_);
    pump_until([] { return false; }, std::chrono::milliseconds(300));
  }
  ~DragSource() { gtk_widget_destroy(window_); }

  // Drags from the source to the screen point (x, y) and releases there.
  void drag_to(int x, int y) {
    std::string moves;
    for (int step = 1; step <= 10; ++step)
      moves += " mousemove " + std::to_string(40 + (x - 40) * step / 10) + " " + std::to_string(40 + (y - 40) * step / 10) +
               " sleep 0.05";
    const std::string command = "xdotool mousemove 40 40 sleep 0.1 mousedown 1 sleep 0.1 mousemove 45 45 sleep 0.1" +
                                moves + " sleep 0.3 mouseup 1";
    bool finished = false;
    std::thread run([&] {
      EXPECT_EQ(std::system(command.c_str()), 0);
      finished = true;
    });
    pump_until([&] { return finished; });
    run.join();
    pump_until([] { return false; }, std::chrono::milliseconds(500));
  }

 private:
  std::vector<std::string> uris_;
  GtkWidget* window_;
};

// The screen position of the centre of the element `selector` (or of its top left + offset).
std::pair<int, int> screen_point(const std::string& selector) {
  const nlohmann::json rect = value_of(view, "const r = document.querySelector('" + selector +
                                                              "').getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2];");
  gint left = 0, top = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(view)), &left, &top);
  return {left + static_cast<int>(rect[0].get<double>()), top + static_cast<int>(rect[1].get<double>())};
}

TEST_F(MainWindow, ARealDragOfFilesFromTheDesktop) {
  DragSource source({test::file_uri(files / "reference.png"), test::file_uri(files / "a folder")});
  value_of(view, "document.querySelector('#dRef').scrollIntoView({ block: 'center' }); return true;");
  const int before = reference_tiles();
  const auto [x, y] = screen_point("#dRef");
  source.drag_to(x, y);
  EXPECT_TRUE(pump_until([&] { return reference_tiles() == before + 1; }, std::chrono::seconds(10)))
      << "the dropped picture did not become a reference";

  // Dropped on the page outside the two zones: refused, and the page stays with its pictures.
  value_of(view, "document.querySelector('#cmp').scrollIntoView({ block: 'center' }); return true;");
  const auto [cx, cy] = screen_point("#cmp");
  source.drag_to(cx, cy);
  EXPECT_TRUE(std::string_view(webkit_web_view_get_uri(view)).ends_with("/lut-generator/index.html"));
  EXPECT_EQ(reference_tiles(), before + 1);
}

TEST_F(MainWindow, DownloadsOfOneNameLandSideBySide) {
  const fs::path folder = framework::download_folder();
  const std::string click =
      "const a = document.createElement('a');"
      "a.href = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));"
      "a.download = 'Mein Look.cube'; document.body.append(a); a.click(); a.remove(); return true;";
  value_of(view, "const text = 'first\\n';" + click);
  ASSERT_TRUE(pump_until([&] { return fs::exists(folder / "Mein Look.cube"); }));
  value_of(view, "const text = 'second\\n';" + click);
  ASSERT_TRUE(pump_until([&] { return fs::exists(folder / "Mein Look (1).cube"); }));
  auto read = [](const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(read(folder / "Mein Look.cube"), "first\n");
  EXPECT_EQ(read(folder / "Mein Look (1).cube"), "second\n");
  // Nothing else is left in the folder: no partial file.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
}

TEST_F(MainWindow, AFileDroppedOutsideTheZonesLeavesThePageAsItWas) {
  const std::string uri = test::file_uri(files / "reference.png");
  app->file_drops().capture({uri});
  webkit_web_view_load_uri(view, uri.c_str());
  pump_until([] { return false; }, std::chrono::milliseconds(500));
  EXPECT_TRUE(std::string_view(webkit_web_view_get_uri(view)).ends_with("/lut-generator/index.html"));
  app->file_drops().capture({});
}

}  // namespace
}  // namespace nimbra
