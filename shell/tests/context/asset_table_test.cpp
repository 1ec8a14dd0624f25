// The generated tables: every file below the page's folders is stored, round-trips and hits;
// anything else misses; the generator refuses a site without "/index.html" and names no request
// can reach, and no file name changes the generated code.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "fixture_table.h"

using namespace nimbra;

namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty vector.
std::vector<unsigned char> file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "/"-paths of every file below root/item, for the given items.
std::set<std::string> files_below(const fs::path& root, const std::vector<std::string>& items) {
  // An item that is a file adds "/item". A folder adds every regular file below it, relative to
  // root with "/" separators: root/lut-generator/x/a.js becomes "/lut-generator/x/a.js". Missing
  // items add nothing.
  std::set<std::string> paths;
  for (const std::string& item : items) {
    const fs::path start = root / item;
    if (fs::is_regular_file(start)) paths.insert("/" + item);
    if (!fs::is_directory(start)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(start)) {
      if (entry.is_regular_file()) paths.insert("/" + fs::relative(entry.path(), root).generic_string());
    }
  }
  return paths;
}

// Pairs a generated table with the folder it was generated from.
struct Table {
  const char* name;
  const framework::AssetTableDescriptor* descriptor;
  const char* root;
};

const Table kTables[] = {
    {"page", &app::embedded_page_assets, NIMBRA_SOURCE_DIR},
    {"fixture", &fixture::site_assets, NIMBRA_FIXTURE_SITE},
};

// The listed paths must equal the files on disk exactly, with nothing extra and nothing missing.
TEST(AssetTable, StoresEveryFileOfThePageFoldersAndGivesItBackExactly) {
  for (const Table& table : kTables) {
    SCOPED_TRACE(table.name);
    const framework::EmbeddedAssets assets(*table.descriptor);
    std::set<std::string> listed;
    for (const auto& [path, stream] : assets.list()) listed.insert(std::string(path));
    std::set<std::string> expected = files_below(table.root, {"index.html", "lut-generator", "assets"});
    // The desktop page script is injected as text, not served.
    if (table.descriptor == &app::embedded_page_assets) EXPECT_EQ(expected.erase("/lut-generator/desktop.js"), 1u);
    EXPECT_EQ(listed, expected);

    // Every listed path must give back bytes. Only the fixture's bytes are also compared with the
    // disk.
    for (const std::string& path : listed) {
      const auto bytes = assets.get(path);
      ASSERT_TRUE(bytes) << path;
      // The page's files change while people work on them; the fixture's stay put.
      if (table.descriptor == &fixture::site_assets) {
        EXPECT_EQ(*bytes, file_bytes(fs::path(table.root) / path.substr(1))) << path;
      }
    }
  }
}

TEST(AssetTable, HoldsThePageFiles) {
  for (const char* path :
       {"/index.html", "/lut-generator/index.html", "/lut-generator/manifest.webmanifest",
        "/assets/qv-zoomhud.js", "/assets/benzin-400.woff", "/assets/benzin-800.woff",
        "/assets/logo-word-white.png", "/assets/logo-mark-white.png", "/assets/logo-word-dark.png",
        "/assets/logo-mark-dark.png", "/assets/appicons/lut-generator-180.png",
        "/assets/appicons/lut-generator-512.png"}) {
    EXPECT_NE(framework::find_asset(app::embedded_page_assets, path), nullptr) << path;
  }
  EXPECT_EQ(framework::find_asset(app::embedded_page_assets, "/lut-generator/desktop.js"), nullptr);
}

// Each stored path must hit and come back as itself. A set of near misses must all miss.
TEST(AssetTable, ExactlyTheStoredPathsHit) {
  for (const Table& table : kTables) {
    SCOPED_TRACE(table.name);
    std::set<std::string> stored;
    for (const framework::AssetEntry& entry : table.descriptor->entries)
      stored.insert(std::string(entry.path_view()));

    for (const std::string& path : stored) {
      const framework::AssetEntry* hit = framework::find_asset(*table.descriptor, path);
      ASSERT_NE(hit, nullptr) << path;
      EXPECT_EQ(hit->path_view(), path);

      // The near misses cover: no leading slash, a trailing slash, an extra byte, a dropped last
      // byte, a doubled slash, upper case, a changed last byte and an appended NUL. The NUL case
      // shows that lookup compares the full length and not a C string.
      std::string upper = path, last_changed = path;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      // XOR with 1 always changes the byte: 'l' becomes 'm' and '.' becomes '/'.
      last_changed.back() = static_cast<char>(last_changed.back() ^ 1);
      const std::vector<std::string> near_misses = {
          path.substr(1), path + "/", path + "x",   path.substr(0, path.size() - 1),
          "/" + path,     upper,      last_changed, path + std::string(1, '\0')};
      for (const std::string& miss : near_misses) {
        // A variant that is itself stored is skipped. For example, upper-casing a path without
        // letters gives the path itself.
        if (stored.count(miss)) continue;
        EXPECT_EQ(framework::find_asset(*table.descriptor, miss), nullptr) << miss;
      }
    }
    // An empty request matches no entry.
    EXPECT_EQ(framework::find_asset(*table.descriptor, ""), nullptr);
  }
}

// Each entry's data, and each entry's path, begins where the previous entry's ends, so the table
// lays them out back to back in entry order. A table of one entry passes trivially.
TEST(AssetTable, EntriesPointIntoOneReadOnlyBlock) {
  const auto& entries = app::embedded_page_assets.entries;
  ASSERT_FALSE(entries.empty());
  for (std::size_t i = 1; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].data, entries[i - 1].data + entries[i - 1].data_size);
    EXPECT_EQ(entries[i].path, entries[i - 1].path + entries[i - 1].path_size);
  }
}

// Runs the generator through the shell. `timeout 60` ends a hanging run, and stderr goes to a log
// beside the output, which is read back into `errors`. The descriptor is named "t" so dlsym can
// find it later. The result is the raw status from system(), and nonzero means failure.
int run_generator(const fs::path& root, const fs::path& out, std::string* errors,
                  const std::string& items = "index.html lut-generator assets") {
  const fs::path log = out.string() + ".log";
  const std::string command = "timeout 60 " + std::string(NIMBRA_ASSET_TABLE_GEN) + " --out '" +
                              out.string() + "' --symbol t --require /index.html '" + root.string() +
                              "' " + items + " 2>'" + log.string() + "'";
  const int status = std::system(command.c_str());
  std::ifstream in(log);
  errors->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return status;
}

// First without "/index.html": the run must fail, name that path and write no output. Then the
// same site plus that file must succeed, so the missing page alone caused the refusal.
TEST(AssetTableGenerator, RefusesASiteWithoutTheRedirectPage) {
  const fs::path dir = fs::temp_directory_path() / ("asset-gen-" + std::to_string(::getpid()));
  fs::create_directories(dir / "site/lut-generator");
  std::ofstream(dir / "site/lut-generator/index.html") << "<!doctype html>";
  std::string errors;
  EXPECT_NE(run_generator(dir / "site", dir / "out.cpp", &errors), 0);
  EXPECT_NE(errors.find("/index.html"), std::string::npos) << errors;
  EXPECT_FALSE(fs::exists(dir / "out.cpp"));

  std::ofstream(dir / "site/index.html") << "<!doctype html>";
  EXPECT_EQ(run_generator(dir / "site", dir / "out.cpp", &errors), 0) << errors;
  EXPECT_TRUE(fs::exists(dir / "out.cpp"));
  fs::remove_all(dir);
}

// The file "assets/a.js" is named both directly and through "assets", and "index.html" is named
// twice. The generated code must report two files, each stored once.
TEST(AssetTableGenerator, StoresAFileNamedByOverlappingItemsOnce) {
  const fs::path dir = fs::temp_directory_path() / ("asset-gen-twice-" + std::to_string(::getpid()));
  fs::create_directories(dir / "site/assets");
  std::ofstream(dir / "site/index.html") << "<!doctype html>";
  std::ofstream(dir / "site/assets/a.js") << "1";
  std::string errors;
  EXPECT_EQ(run_generator(dir / "site", dir / "out.cpp", &errors, "index.html assets assets/a.js index.html"), 0)
      << errors;
  std::ifstream in(dir / "out.cpp");
  const std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_NE(source.find("from 2 files"), std::string::npos);
  fs::remove_all(dir);
}

// A site of "/index.html" and the given files below "assets", in a fresh folder of its own.
fs::path make_site(const std::string& tag, const std::vector<std::string>& asset_names) {
  const fs::path dir = fs::temp_directory_path() / ("asset-gen-" + tag + "-" + std::to_string(::getpid()));
  // Clears leftovers from an earlier run with the same tag and process id.
  fs::remove_all(dir);
  fs::create_directories(dir / "site/assets");
  std::ofstream(dir / "site/index.html") << "<!doctype html>";
  // Each file's content is its own name, so the content check further on can compare the bytes
  // with the name.
  for (const std::string& name : asset_names) std::ofstream(dir / "site/assets" / name) << name;
  return dir;
}

TEST(AssetTableGenerator, FileNamesNeverChangeTheGeneratedCode) {
  // A name ending in a backslash would continue its comment onto the next table line.
  const std::vector<std::string> names = {"a\\", "b\\", "c\\", "quote\"?.js", "\xc3\xbc" "ber.txt"};
  const fs::path dir = make_site("names", names);
  std::string errors;
  ASSERT_EQ(run_generator(dir / "site", dir / "out.cpp", &errors), 0) << errors;

  // Compile the table as the build would and load it.
  const fs::path library = dir / "table.so";
  // The table is built with the build's compiler as a shared library. A name that leaked into the
  // code would break the compile or change the contents read back.
  const std::string compile = std::string(NIMBRA_CXX) + " -std=c++20 -shared -fPIC -I'" NIMBRA_SHELL_SOURCE_DIR "' '" +
                              (dir / "out.cpp").string() + "' -o '" + library.string() + "'";
  ASSERT_EQ(std::system(compile.c_str()), 0) << compile;
  // RTLD_NOW resolves every symbol at load time. RTLD_LOCAL keeps the symbol "t" out of the global
  // namespace.
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  const auto* table = static_cast<const framework::AssetTableDescriptor*>(dlsym(handle, "t"));
  ASSERT_NE(table, nullptr) << dlerror();

  // Five asset files plus "/index.html" gives six entries.
  EXPECT_EQ(table->entries.size(), names.size() + 1);
  const framework::EmbeddedAssets assets(*table);
  EXPECT_TRUE(assets.get("/index.html"));
  for (const std::string& name : names) {
    const auto bytes = assets.get("/assets/" + name);
    ASSERT_TRUE(bytes) << name;
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), name);
  }
  dlclose(handle);
  fs::remove_all(dir);
}

TEST(AssetTableGenerator, RefusesNamesNoRequestCanReach) {
  // The names are control characters, DEL, the UTF-8 form of a C1 control, a lone Latin-1 byte
  // that is not UTF-8, and a cut-off UTF-8 sequence.
  const std::vector<std::string> names = {"line\nbreak.js", "tab\tname.js", "bell\x07.js",   "delete\x7f.js",
                                          "next-line\xc2\x85.js", "latin1-\xfc.js", "cut-\xc3.js"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // Each bad name gets a fresh site beside a harmless file, so a refusal can only come from that
    // name.
    const fs::path dir = make_site("refused", {"fine.js", name});
    std::string errors;
    EXPECT_NE(run_generator(dir / "site", dir / "out.cpp", &errors), 0);
    // Only the first three bytes of the name are checked. They are plain ASCII in every case, so
    // the check does not depend on how the generator prints the bad byte.
    EXPECT_NE(errors.find("/assets/" + name.substr(0, 3)), std::string::npos) << errors;
    EXPECT_NE(errors.find("can never be requested"), std::string::npos) << errors;
    EXPECT_FALSE(fs::exists(dir / "out.cpp"));
    fs::remove_all(dir);
  }
}

}  // namespace
