// The real main window in this process: the page served from the embedded assets, the bridge,
// the navigation guard and files dropped on the page. Runs under a display (with_display.sh).
#include <chrono>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include "app/app_context.h"
#include "app/command_router.h"
#include "app/main_window.h"
#include "framework/application.h"
#include "framework/download_outcomes.h"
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
        .default_window_icons = std::move(context.window_icons),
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

  static int reference_tiles() { return value_of(view, "return document.querySelectorAll('#dRef .rf').length;").get<int>(); }

  // The zone draws its tiles once every file of a drop has been taken or left out.
  static bool reference_tiles_become(int count) {
    return pump_until([&] { return reference_tiles() == count; });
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

// From <gdk/gdkx.h>, whose X11 macros (None, Bool, …) would clash with GoogleTest's names.
extern "C" unsigned long gdk_x11_window_get_xid(GdkWindow* window);

TEST_F(MainWindow, OffersTheDesktopItsIconAtEveryEmbeddedSize) {
  // What the window manager reads: the window's _NET_WM_ICON, one image per size. xprop reads
  // only the first bytes of a property unless told how many to read: the whole of it here.
  GtkWidget* window = app->window(app::kMainWindowLabel)->gtk_window();
  const std::string command = "xprop -len 1000000 -id " +
                              std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(window))) +
                              " _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)'";
  FILE* out = ::popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string sizes;
  for (int c; (c = std::fgetc(out)) != EOF;) sizes += static_cast<char>(c);
  ::pclose(out);
  EXPECT_EQ(sizes, "Icon (32 x 32)\nIcon (16 x 16)\nIcon (24 x 24)\nIcon (48 x 48)\nIcon (64 x 64)\nIcon (256 x 256)\n");

  std::vector<int> offered;
  GList* icons = gtk_window_get_default_icon_list();
  for (GList* item = icons; item; item = item->next) offered.push_back(gdk_pixbuf_get_width(GDK_PIXBUF(item->data)));
  g_list_free(icons);
  EXPECT_EQ(offered, (std::vector<int>{32, 16, 24, 48, 64, 256}));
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
      {"invoke('zk_fetch', null)", "invalid args `url` for command `zk_fetch`: command zk_fetch missing required key url"},
      {"invoke('zk_fetch', [])", "invalid args `url` for command `zk_fetch`: command zk_fetch missing required key url"},
      {"invoke('opener.open_url', null)", "invalid invocation: the arguments must be an object of JSON values"},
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
  EXPECT_TRUE(reference_tiles_become(1)) << "the dropped picture did not become a reference";

  // A folder is left out and a file that is no picture is skipped by the page: its drop handler,
  // which has run once drop_on answers, takes pictures only.
  EXPECT_EQ(drop_on("#dRef", {test::file_uri(files / "a folder"), test::file_uri(files / "notes.txt")}).size(), 1u);
  EXPECT_EQ(reference_tiles(), 1);

  // A dropped file is never served twice, nor a file that was not dropped.
  EXPECT_EQ(value_of(view, "try { await fetch('/.nimbra-drop/anything/0'); return 'served'; } catch (e) { return 'refused'; }"),
            "refused");
}

// Runs xdotool with `arguments` on a thread of its own while this thread keeps the main loop going.
void xdotool(const std::string& arguments) {
  bool finished = false;
  std::thread run([&] {
    EXPECT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << arguments;
    finished = true;
  });
  pump_until([&] { return finished; });
  run.join();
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
    // The drop target's answers: the drag's action, 0 while the target refuses the drop.
    g_signal_connect(area, "drag-begin", G_CALLBACK(+[](GtkWidget*, GdkDragContext* context, gpointer self) {
                       static_cast<DragSource*>(self)->action_ = GdkDragAction(0);
                       g_signal_connect(context, "action-changed", G_CALLBACK(+[](GdkDragContext*, GdkDragAction action, gpointer self) {
                                          static_cast<DragSource*>(self)->action_ = action;
                                        }),
                                        self);
                     }),
                     this);
    g_signal_connect(area, "drag-end", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer self) {
                       static_cast<DragSource*>(self)->ended_ = true;
                     }),
                     this);
    g_signal_connect(window_, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                       static_cast<DragSource*>(self)->shown_ = true;
                       return FALSE;
                     }),
                     this);
    gtk_window_move(GTK_WINDOW(window_), 0, 0);
    gtk_widget_show_all(window_);
    EXPECT_TRUE(pump_until([&] { return shown_; })) << "the drag source never showed";
  }
  ~DragSource() { gtk_widget_destroy(window_); }

  // Drags from the source to the screen point (x, y), where the page element `selector` lies, and
  // lets go there once the page has seen the pointer over that element and, where `accepted` is
  // given, the window's last answer to the source has accepted or refused the drop as expected. A drop shows in the page once the
  // window's drop script has dispatched it again with the files.
  void drag_to(int x, int y, const std::string& selector, std::optional<bool> accepted) {
    value_of(view, "if (!window.__dragWatch) {"
                   "  window.__dragWatch = true;"
                   "  for (const type of ['dragenter', 'dragover', 'dragleave', 'drop'])"
                   "    addEventListener(type, (e) => { window.__drag = { type, target: e.target }; }, true);"
                   "}"
                   "window.__drag = null; return true;");
    xdotool("mousemove 40 40");
    EXPECT_TRUE(pump_until([&] { return pointer_is_over_source(); })) << "the pointer is not over the drag source";
    std::string moves;
    for (int step = 1; step <= 10; ++step)
      moves += " mousemove " + std::to_string(40 + (x - 40) * step / 10) + " " + std::to_string(40 + (y - 40) * step / 10) +
               " sleep 0.05";
    ended_ = false;
    // GTK starts a drag once the pointer has moved a few pixels with the button held.
    xdotool("mousedown 1 sleep 0.1 mousemove 45 45 sleep 0.1" + moves);
    EXPECT_TRUE(pump_until([&] {
      return value_of(view, "return !!window.__drag && document.querySelector('" + selector + "').contains(window.__drag.target);") ==
             true;
    })) << "the page never saw the pointer over " << selector;
    if (accepted) {
      EXPECT_TRUE(pump_until([&] { return (action_ != 0) == *accepted; }))
          << "the window did not " << (*accepted ? "accept" : "refuse") << " the drop on " << selector;
    }
    xdotool("mouseup 1");
    EXPECT_TRUE(pump_until([&] { return ended_; })) << "the drag never ended";
    // The drag is over for the page too once it has left or been dropped.
    EXPECT_TRUE(pump_until([&] { return value_of(view, "return ['dragleave', 'drop'].includes(window.__drag.type);") == true; }))
        << "the page never saw the drag end";
  }

 private:
  bool pointer_is_over_source() const {
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
    GdkWindow* under = gdk_device_get_window_at_position(pointer, nullptr, nullptr);
    return under && gdk_window_get_toplevel(under) == gtk_widget_get_window(window_);
  }

  std::vector<std::string> uris_;
  GtkWidget* window_;
  bool shown_ = false;
  bool ended_ = false;
  GdkDragAction action_ = GdkDragAction(0);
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
  source.drag_to(x, y, "#dRef", true);
  EXPECT_TRUE(reference_tiles_become(before + 1)) << "the dropped picture did not become a reference";

  // Dropped on the page outside the two zones: the page stays with its pictures. Whether the web
  // view offers to take the drop there depends on how it draws; the navigation it would start is
  // refused either way.
  value_of(view, "document.querySelector('#cmp').scrollIntoView({ block: 'center' }); return true;");
  const auto [cx, cy] = screen_point("#cmp");
  source.drag_to(cx, cy, "#cmp", std::nullopt);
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

// Starts a download of `text` under `name` in the page.
void download_in_page(const std::string& name, const std::string& text) {
  value_of(view, "const a = document.createElement('a');"
                 "a.href = URL.createObjectURL(new Blob([" + nlohmann::json(text).dump() + "], { type: 'text/plain' }));"
                 "a.download = " + nlohmann::json(name).dump() + "; document.body.append(a); a.click(); a.remove(); return true;");
}

std::string read_file(const fs::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The error message dialogs open over the main window.
std::vector<GtkMessageDialog*> open_messages() {
  std::vector<GtkMessageDialog*> found;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
      found.push_back(GTK_MESSAGE_DIALOG(item->data));
  }
  g_list_free(toplevels);
  return found;
}

std::string text_property(GtkMessageDialog* dialog, const char* name) {
  gchar* text = nullptr;
  g_object_get(dialog, name, &text, nullptr);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

TEST_F(MainWindow, ANameOf255BytesSaves) {
  const fs::path folder = framework::download_folder();
  const std::string name = std::string(250, 'L') + ".cube";
  download_in_page(name, "lang\n");
  ASSERT_TRUE(pump_until([&] { return fs::exists(folder / name); }));
  EXPECT_EQ(read_file(folder / name), "lang\n");
  fs::remove(folder / name);
}

// A folder that nobody may write to: immutable for root (who may write anywhere else), else
// without write permission.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(fs::path path) : path_(std::move(path)) {
    if (::geteuid() == 0) {
      EXPECT_EQ(std::system(("chattr +i '" + path_.string() + "'").c_str()), 0);
    } else {
      fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_exec);
    }
  }
  ~ReadOnlyFolder() {
    if (::geteuid() == 0) std::system(("chattr -i '" + path_.string() + "'").c_str());
    fs::permissions(path_, fs::perms::owner_all);
  }

 private:
  fs::path path_;
};

TEST_F(MainWindow, ADownloadThatCannotBeSavedIsNamedInAMessageAndLeavesNothing) {
  const fs::path folder = framework::download_folder();
  const std::size_t before = std::distance(fs::directory_iterator(folder), fs::directory_iterator());
  {
    ReadOnlyFolder read_only(folder);
    download_in_page("Gesperrt.cube", "nie\n");
    ASSERT_TRUE(pump_until([] { return !open_messages().empty(); })) << "no message";
  }
  std::vector<GtkMessageDialog*> messages = open_messages();
  ASSERT_EQ(messages.size(), 1u);
  GtkMessageDialog* message = messages[0];
  EXPECT_EQ(text_property(message, "text"), "\u201eGesperrt.cube\u201c konnte nicht gespeichert werden.");
  EXPECT_EQ(text_property(message, "secondary-text"),
            "In den Ordner \u201e" + folder.string() + "\u201c darf nicht geschrieben werden.");
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(message)), "Download fehlgeschlagen");
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(message)));
  EXPECT_EQ(GTK_WIDGET(gtk_window_get_transient_for(GTK_WINDOW(message))),
            app->window(app::kMainWindowLabel)->gtk_window());
  // The page goes on while the message is open.
  EXPECT_EQ(value_of(view, "return 6 * 7;"), 42);
  gtk_dialog_response(GTK_DIALOG(message), GTK_RESPONSE_CLOSE);
  EXPECT_TRUE(pump_until([] { return open_messages().empty(); }));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), before);
}

// The page's message line, and every text it takes from the call of watch_line() on.
std::string message_line() { return value_of(view, "return document.getElementById('msg').textContent;"); }
void watch_line() {
  value_of(view, "const msg = document.getElementById('msg'); window.__lines = [];"
                 "new MutationObserver(() => __lines.push(msg.textContent))"
                 "  .observe(msg, { childList: true, characterData: true, subtree: true }); return true;");
}
nlohmann::json lines_since_watched() { return value_of(view, "return __lines;"); }

TEST_F(MainWindow, AnExportThatCannotBeSavedSaysSoOnTheMessageLineAndNeverClaimsTheFile) {
  const fs::path folder = framework::download_folder();
  const std::string name = "QV_Nimbra_Teal_Orange_SLog3-SGamut3Cine_to_Rec709_33.cube";
  const std::string failure = "\u201e" + name + "\u201c konnte nicht gespeichert werden.";
  // The demo gives the page a LUT to export; it names the look once both pictures are in.
  value_of(view, "document.getElementById('demo').click(); return true;");
  ASSERT_TRUE(pump_until([] { return value_of(view, "return document.getElementById('name').value !== '';") == true; }));
  watch_line();
  {
    ReadOnlyFolder read_only(folder);
    value_of(view, "document.getElementById('dl').click(); return true;");
    ASSERT_TRUE(pump_until([] { return !open_messages().empty(); })) << "no message";
    ASSERT_TRUE(pump_until([&] { return message_line() == failure; })) << message_line();
  }
  ASSERT_EQ(open_messages().size(), 1u);
  EXPECT_EQ(text_property(open_messages()[0], "text"), failure) << "the line repeats the message's first line";
  gtk_dialog_response(GTK_DIALOG(open_messages()[0]), GTK_RESPONSE_CLOSE);
  EXPECT_TRUE(pump_until([] { return open_messages().empty(); }));
  EXPECT_EQ(message_line(), failure) << "the line keeps it after the message is closed";
  EXPECT_EQ(lines_since_watched(), nlohmann::json::array({failure}));
  EXPECT_FALSE(fs::exists(folder / name));
}

// The WebKit helper processes started by this process (their parent chain leads here) whose
// name starts with `name` (the kernel keeps 15 bytes of it).
std::vector<pid_t> own_processes(std::string_view process_name) {
  auto parent_of = [](pid_t pid) -> pid_t {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const std::size_t end = text.rfind(')');
    if (end == std::string::npos) return 0;
    std::istringstream rest(text.substr(end + 2));
    char state;
    pid_t parent = 0;
    rest >> state >> parent;
    return parent;
  };
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream comm(entry.path() / "comm");
    std::string command;
    std::getline(comm, command);
    if (!command.starts_with(process_name.substr(0, 15))) continue;
    const pid_t pid = std::stoi(name);
    for (pid_t up = parent_of(pid); up > 1; up = parent_of(up)) {
      if (up == ::getpid()) {
        found.push_back(pid);
        break;
      }
    }
  }
  return found;
}

std::vector<pid_t> own_web_processes() { return own_processes("WebKitWebProcess"); }

TEST_F(MainWindow, AKilledPageProcessLoadsThePageAgainAndASecondEndSoonAfterShowsAMessage) {
  int loads = 0;
  const gulong counting = g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                                             if (event == WEBKIT_LOAD_FINISHED) ++*static_cast<int*>(data);
                                           }),
                                           &loads);
  value_of(view, "window.__beforeCrash = true; return true;");
  const std::vector<pid_t> killed = own_web_processes();
  ASSERT_FALSE(killed.empty()) << "no web process found";
  for (pid_t pid : killed) ::kill(pid, SIGKILL);
  // Loaded again from the app entry, which leads on to the page.
  ASSERT_TRUE(pump_until([&] {
    return loads > 0 && std::string_view(webkit_web_view_get_uri(view)).ends_with("/lut-generator/index.html") &&
           !webkit_web_view_is_loading(view);
  })) << "the page was not loaded again";
  g_signal_handler_disconnect(view, counting);
  EXPECT_EQ(value_of(view, "return window.__beforeCrash === undefined;"), true);
  EXPECT_EQ(value_of(view, "return await new Promise((r) => { const t = () => "
                           "document.querySelector('#sliders input[type=range]') ? r(true) : setTimeout(t, 20); t(); });"),
            true) << "the page answers and has started up";
  for (pid_t pid : own_web_processes()) EXPECT_EQ(std::count(killed.begin(), killed.end(), pid), 0);
  EXPECT_TRUE(open_messages().empty());

  // Soon after: the same end again (told as WebKit tells it) gives the message, no further reload.
  g_signal_emit_by_name(view, "web-process-terminated", WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT);
  ASSERT_EQ(open_messages().size(), 1u);
  GtkMessageDialog* message = open_messages()[0];
  EXPECT_EQ(text_property(message, "text"), "Die Seite ist wiederholt abgestürzt.");
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(message)));
  EXPECT_EQ(GTK_WIDGET(gtk_window_get_transient_for(GTK_WINDOW(message))),
            app->window(app::kMainWindowLabel)->gtk_window());
  gtk_dialog_response(GTK_DIALOG(message), GTK_RESPONSE_CLOSE);
  EXPECT_TRUE(pump_until([] { return open_messages().empty(); }));

  // Ended by the program itself: neither a reload nor a message.
  value_of(view, "window.__beforeCrash = true; return true;");
  g_signal_emit_by_name(view, "web-process-terminated", WEBKIT_WEB_PROCESS_TERMINATED_BY_API);
  EXPECT_EQ(value_of(view, "return window.__beforeCrash;"), true);
  EXPECT_TRUE(open_messages().empty());
}

// What the X server shows of the message line: its pixels in the main window, as RGB bytes.
std::string line_on_screen() {
  const nlohmann::json box = value_of(view, "const r = document.getElementById('msg').getBoundingClientRect();"
                                            "return [r.x, r.y, r.width, r.height].map(Math.round);");
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  int x = 0, y = 0;
  gtk_widget_translate_coordinates(GTK_WIDGET(view), top, box[0].get<int>(), box[1].get<int>(), &x, &y);
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gtk_widget_get_window(top), x, y, box[2].get<int>(), box[3].get<int>());
  if (!shot) return "";
  std::string rgb;
  const int channels = gdk_pixbuf_get_n_channels(shot), stride = gdk_pixbuf_get_rowstride(shot);
  const guchar* pixels = gdk_pixbuf_get_pixels(shot);
  for (int row = 0; row < gdk_pixbuf_get_height(shot); ++row) {
    for (int col = 0; col < gdk_pixbuf_get_width(shot); ++col) rgb.append(reinterpret_cast<const char*>(pixels + row * stride + col * channels), 3);
  }
  g_object_unref(shot);
  return rgb;
}

// True when the line's pixels hold more than its background: some text is drawn there.
bool holds_text(const std::string& rgb) {
  for (std::size_t i = 3; i + 3 <= rgb.size(); i += 3) {
    if (rgb.compare(i, 3, rgb, 0, 3) != 0) return true;
  }
  return false;
}

// The visible X windows titled exactly `title`, as the window manager sees them.
int windows_titled(const std::string& title) {
  FILE* search = ::popen(("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null").c_str(), "r");
  if (!search) return -1;
  int found = 0;
  for (int c; (c = std::fgetc(search)) != EOF;) found += c == '\n';
  ::pclose(search);
  return found;
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// Kills WebKit's network process whenever a download asks where to go: WebKit then drops the
// download, unfinished, as when that process ends while it opens the file.
class NetworkProcessKiller {
 public:
  NetworkProcessKiller()
      : download_class_(g_type_class_ref(WEBKIT_TYPE_DOWNLOAD)),  // its signals exist from here on
        signal_(g_signal_lookup("decide-destination", WEBKIT_TYPE_DOWNLOAD)),
        hook_(g_signal_add_emission_hook(signal_, 0, +[](GSignalInvocationHint*, guint, const GValue*, gpointer data) -> gboolean {
                auto* killed = static_cast<int*>(data);
                for (pid_t pid : own_processes("WebKitNetworkProcess")) *killed += ::kill(pid, SIGKILL) == 0;
                return TRUE;
              }, &killed_, nullptr)) {}
  ~NetworkProcessKiller() {
    g_signal_remove_emission_hook(signal_, hook_);
    g_type_class_unref(download_class_);
  }
  int killed() const { return killed_; }

 private:
  int killed_ = 0;
  gpointer download_class_;
  guint signal_;
  gulong hook_;
};

TEST_F(MainWindow, AnExportWebKitDropsUnfinishedIsNamedInAMessageAndOnTheLineAndLeavesNothing) {
  const fs::path folder = framework::download_folder();
  value_of(view, "document.getElementById('demo').click(); return true;");
  ASSERT_TRUE(pump_until([] { return value_of(view, "return document.getElementById('name').value !== '';") == true; }));
  const std::string name = value_of(view, "const e = await import('/lut-generator/engine/index.js');"
                                          "return e.cubeFileName(document.getElementById('name').value, e.IN[e.P.prof],"
                                          "  e.OUT[e.P.out], Number(document.getElementById('size').value));");
  const std::string failure = "\u201e" + name + "\u201c konnte nicht gespeichert werden.";
  // The line in view, away from where the message opens, and without the sparks that rise
  // around the download button passing over it.
  value_of(view, "document.querySelector('.magic canvas').style.visibility = 'hidden';"
                 "const msg = document.getElementById('msg'); msg.textContent = '';"
                 "msg.scrollIntoView({ block: 'start' }); return true;");

  // A first export is saved, and the line says so.
  value_of(view, "document.getElementById('dl').click(); return true;");
  ASSERT_TRUE(pump_until([&] { return message_line().starts_with("\u2713 "); })) << message_line();
  std::string saved_line;
  ASSERT_TRUE(pump_until([&] { return holds_text(saved_line = line_on_screen()); })) << "the saved line on screen";
  const std::set<std::string> before = names_in(folder);
  watch_line();

  {
    NetworkProcessKiller killer;
    value_of(view, "document.getElementById('dl').click(); return true;");
    ASSERT_TRUE(pump_until([] { return !open_messages().empty(); })) << "no message";
    EXPECT_GT(killer.killed(), 0);
  }
  ASSERT_EQ(open_messages().size(), 1u);
  GtkMessageDialog* message = open_messages()[0];
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(message)), "Download fehlgeschlagen");
  EXPECT_EQ(text_property(message, "text"), failure);
  EXPECT_EQ(text_property(message, "secondary-text"), "Die \u00dcbertragung brach vorzeitig ab.");
  EXPECT_EQ(GTK_WIDGET(gtk_window_get_transient_for(GTK_WINDOW(message))),
            app->window(app::kMainWindowLabel)->gtk_window());
  EXPECT_TRUE(pump_until([] { return windows_titled("Download fehlgeschlagen") == 1; })) << "the message on the X screen";
  ASSERT_TRUE(pump_until([&] { return message_line() == failure; })) << message_line();
  // Emptied at the hand-over: the first export's outcome is never shown as this one's.
  EXPECT_EQ(lines_since_watched(), nlohmann::json::array({"", failure}));
  // The screen no longer shows the first export's line, but a line of text.
  EXPECT_TRUE(pump_until([&] {
    const std::string shown = line_on_screen();
    return holds_text(shown) && shown != saved_line;
  })) << "the failure on the line on screen";
  EXPECT_EQ(names_in(folder), before) << "no file, whole or partial, is left";
  gtk_dialog_response(GTK_DIALOG(message), GTK_RESPONSE_CLOSE);
  EXPECT_TRUE(pump_until([] { return open_messages().empty(); }));

  // WebKit starts its network process again: the next export is saved under the next free name.
  std::string next = name;
  for (int n = 1; before.contains(next); ++n) next = framework::numbered_name(name, n);
  value_of(view, "document.getElementById('dl').click(); return true;");
  ASSERT_TRUE(pump_until([&] { return message_line() == "\u2713 " + next + " heruntergeladen"; })) << message_line();
  EXPECT_TRUE(fs::exists(folder / next));
  value_of(view, "document.querySelector('.magic canvas').style.visibility = ''; return true;");
}

TEST_F(MainWindow, ADownloadDroppedAfterItsWindowClosedShowsNoMessageButIsReportedAsNotSaved) {
  auto built = framework::WindowBuilder(app, "spare", "index.html").title("Spare").build();
  ASSERT_TRUE(std::holds_alternative<framework::Window*>(built)) << std::get<std::string>(built);
  GtkWidget* spare = std::get<framework::Window*>(built)->gtk_window();
  WebKitWebView* spare_view = std::get<framework::Window*>(built)->web_view();
  ASSERT_TRUE(pump_until([&] {
    const char* uri = webkit_web_view_get_uri(spare_view);
    return uri && std::string_view(uri).ends_with("/lut-generator/index.html") && !webkit_web_view_is_loading(spare_view);
  }));
  const std::string address = value_of(spare_view, "return URL.createObjectURL(new Blob(['verloren\\n']));");

  struct Told {
    bool told = false;
    std::optional<framework::DownloadOutcome> outcome;
  } told;
  app->download_outcomes().when_settled(address, [&](const std::optional<framework::DownloadOutcome>& outcome) {
    told = {true, outcome};
  });
  {
    NetworkProcessKiller killer;
    // The window closes once the download has started, before WebKit drops it.
    WebKitWebContext* context = webkit_web_view_get_context(spare_view);
    const gulong closing = g_signal_connect_swapped(context, "download-started",
                                                    G_CALLBACK(+[](GtkWidget* spare) {
                                                      g_idle_add_full(G_PRIORITY_HIGH, +[](gpointer spare) {
                                                        gtk_widget_destroy(GTK_WIDGET(spare));
                                                        return G_SOURCE_REMOVE;
                                                      }, spare, nullptr);
                                                    }), spare);
    value_of(spare_view, "const a = document.createElement('a'); a.href = " + nlohmann::json(address).dump() +
                         "; a.download = 'Verloren.cube'; document.body.append(a); a.click(); return true;");
    pump_until([&] { return told.told; });
    g_signal_handler_disconnect(context, closing);
    EXPECT_GT(killer.killed(), 0);
  }
  ASSERT_TRUE(told.outcome) << "the outcome was never told";
  EXPECT_FALSE(told.outcome->saved);
  EXPECT_EQ(told.outcome->message, "\u201eVerloren.cube\u201c konnte nicht gespeichert werden.");
  EXPECT_EQ(app->window("spare"), nullptr);
  // A message would have opened before the outcome was told.
  EXPECT_TRUE(open_messages().empty());
  EXPECT_FALSE(fs::exists(framework::download_folder() / "Verloren.cube"));
}

TEST_F(MainWindow, AFileDroppedOutsideTheZonesLeavesThePageAsItWas) {
  const std::string uri = test::file_uri(files / "reference.png");
  app->file_drops().capture({uri});
  // Notes when the window is asked about navigating to the file. Emission hooks run before the
  // signal's handlers, so once the loop has come back from that emission the window has decided.
  struct Asked {
    std::string uri;
    bool seen = false;
  } asked{uri};
  const guint signal = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
  const gulong hook = g_signal_add_emission_hook(
      signal, 0,
      +[](GSignalInvocationHint*, guint, const GValue* values, gpointer data) -> gboolean {
        auto* asked = static_cast<Asked*>(data);
        auto* decision = g_value_get_object(&values[1]);
        if (WEBKIT_IS_NAVIGATION_POLICY_DECISION(decision)) {
          WebKitNavigationAction* action =
              webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
          if (asked->uri == webkit_uri_request_get_uri(webkit_navigation_action_get_request(action))) asked->seen = true;
        }
        return TRUE;
      },
      &asked, nullptr);
  webkit_web_view_load_uri(view, uri.c_str());
  EXPECT_TRUE(pump_until([&] { return asked.seen; })) << "the window was never asked about the file";
  g_signal_remove_emission_hook(signal, hook);
  // Refused, the view goes back to the page it shows; let through, it would stay on the file.
  EXPECT_TRUE(pump_until([] { return std::string_view(webkit_web_view_get_uri(view)).ends_with("/lut-generator/index.html"); }))
      << webkit_web_view_get_uri(view);
  EXPECT_FALSE(webkit_web_view_is_loading(view));
  app->file_drops().capture({});
}

}  // namespace
}  // namespace nimbra
