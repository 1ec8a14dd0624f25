// The serving contract of the app-asset protocol, on a small site of our own and on the page.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/app_context.h"
#include "fixture_table.h"
#include "framework/asset_serving.h"

using namespace nimbra;

namespace {

using framework::serve_asset;

// A file that fails to open records a failure but still yields an empty vector, so the caller's
// comparison fails as well.
std::vector<unsigned char> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One expected answer: the request as sent, the key that must answer it and the content type it
// must carry.
struct Case {
  std::string request;
  std::string key;
  std::string type;
};

// The body must equal assets.get of the expected key, so it comes from that entry. ASSERT_TRUE
// returns from this helper, so the first unanswered request skips the cases after it.
void expect_served(const framework::Assets& assets, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE("request \"" + c.request + "\"");
    const auto served = serve_asset(assets, framework::request_target_of_url(c.request));
    ASSERT_TRUE(served.has_value());
    EXPECT_EQ(served->key, c.key);
    EXPECT_EQ(served->content_type, c.type);
    EXPECT_EQ(served->body, assets.get(c.key));
  }
}

// The rows fix the look-up order: the exact key, then key + ".html", then key + "/index.html", and
// otherwise "/index.html". So "/lut-generator/index" is answered by the ".html" step and
// "/lut-generator" by the "/index.html" step. Keys match case-sensitively, which is why
// "/assets/Dot.png" ends at the root page.
TEST(Serving, FixtureSiteFollowsTheLookUpOrderAndTyping) {
  const framework::EmbeddedAssets site(fixture::site_assets);
  // Query and fragment are dropped and escapes are decoded, an escaped dot or slash included.
  // Empty and "." segments vanish. A lone "%" stays literal and "%00" becomes a NUL byte, so
  // neither names a file. ".webmanifest" gets text/html, as other extensions the type table does
  // not know do.
  expect_served(
      site, {
                {"nimbra://app.localhost", "/index.html", "text/html"},
                {"nimbra://app.localhost/", "/index.html", "text/html"},
                {"/", "/index.html", "text/html"},
                {"/?page=2#top", "/index.html", "text/html"},
                {"/lut-generator/", "/lut-generator/index.html", "text/html"},
                {"/lut-generator", "/lut-generator/index.html", "text/html"},
                {"/lut-generator/index", "/lut-generator/index.html", "text/html"},
                // With both present, ".html" comes before "/index.html".
                {"/assets/pair", "/assets/pair.html", "text/html"},
                {"/assets/pair/", "/assets/pair.html", "text/html"},
                {"/assets/pair/index", "/assets/pair/index.html", "text/html"},
                {"/missing.png", "/index.html", "text/html"},
                {"/assets/missing.js", "/index.html", "text/html"},
                {"/lut-generator/manifest.webmanifest", "/lut-generator/manifest.webmanifest", "text/html"},
                {"/assets/zoom.js?v=2#x", "/assets/zoom.js", "text/javascript"},
                {"/assets/font.woff", "/assets/font.woff", "application/font-woff"},
                {"/assets/dot.png", "/assets/dot.png", "image/png"},
                {"/assets/data.json", "/assets/data.json", "application/json"},
                {"/assets/style.css", "/assets/style.css", "text/css"},
                // Its content would read as HTML, but an .svg is typed by its name alone.
                {"/assets/drawing.svg", "/assets/drawing.svg", "image/svg+xml"},
                // A byte-order mark is a text/plain signature, which gives way to the extension.
                {"/assets/%C3%BCber%20notes.txt",
                 "/assets/\xC3\xBC"
                 "ber notes.txt",
                 "text/plain"},
                {"/assets/dot%2Epng", "/assets/dot.png", "image/png"},
                {"/assets%2Fdot.png", "/assets/dot.png", "image/png"},
                {"/assets//./dot.png", "/assets/dot.png", "image/png"},
                {"/assets/Dot.png", "/index.html", "text/html"},
                {"/ASSETS/dot.png", "/index.html", "text/html"},
                {"/assets/dot.png%", "/index.html", "text/html"},
                {"/assets/dot.png%00", "/index.html", "text/html"},
            });
}

TEST(Serving, BodiesAreTheFilesByteForByte) {
  const framework::EmbeddedAssets site(fixture::site_assets);
  // A std::string path makes NIMBRA_FIXTURE_SITE + path a concatenation even when the macro is a
  // string literal.
  for (const std::string path : {"/index.html", "/assets/dot.png", "/lut-generator/index.html"}) {
    const auto served = serve_asset(site, path);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->body, file_bytes(NIMBRA_FIXTURE_SITE + path)) << path;
  }
}

// A copy of the fixture table in which one entry's stream is replaced.
struct DamagedTable {
  // A copy, so the shared fixture table is never changed.
  std::vector<framework::AssetEntry> entries;
  framework::AssetTableDescriptor descriptor;

  // The stream is not copied: the patched entry points at stream.data(), so the caller's vector
  // must outlive the table.
  DamagedTable(std::string_view path, std::span<const unsigned char> stream)
      : entries(fixture::site_assets.entries.begin(), fixture::site_assets.entries.end()),
        descriptor(fixture::site_assets) {
    for (framework::AssetEntry& entry : entries) {
      // Every entry with this path is replaced, keeping its path; a path that matches nothing
      // leaves the copy as it was.
      if (entry.path_view() == path) entry = {entry.path, entry.path_size, stream.data(), stream.size()};
    }
    descriptor.entries = entries;
  }
};

// Garbage, the real stream one byte short, the real stream plus a zero byte, and an empty stream:
// a stream is refused when it ends early and also when bytes follow its end. get then yields no
// value rather than partial data, and serving treats the key as absent, ending at the root page.
TEST(Serving, AStreamThatDoesNotDecompressFallsThroughToTheNextStep) {
  const framework::AssetEntry* page =
      framework::find_asset(fixture::site_assets, "/lut-generator/index.html");
  ASSERT_NE(page, nullptr);
  const std::vector<unsigned char> garbage = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x13};
  const std::vector<unsigned char> truncated(page->data, page->data + page->data_size - 1);
  std::vector<unsigned char> trailing(page->data, page->data + page->data_size);
  trailing.push_back(0);

  // The table and the assets built on it live only for this iteration, so the stream they point
  // into outlives them.
  for (const auto& stream : {garbage, truncated, trailing, std::vector<unsigned char>{}}) {
    const DamagedTable damaged("/lut-generator/index.html", stream);
    const framework::EmbeddedAssets site(damaged.descriptor);
    EXPECT_EQ(site.get("/lut-generator/index.html"), std::nullopt);
    const auto served = serve_asset(site, "/lut-generator/index.html");
    ASSERT_TRUE(served);
    EXPECT_EQ(served->key, "/index.html");
    EXPECT_EQ(served->content_type, "text/html");
  }
}

// A failed decode at the ".html" step counts as a missing key, so the search goes on to
// "/assets/pair/index.html".
TEST(Serving, ABadStreamOfTheHtmlStepFallsThroughToTheIndexStep) {
  const std::vector<unsigned char> garbage = {1, 2, 3};
  const DamagedTable damaged("/assets/pair.html", garbage);
  const framework::EmbeddedAssets site(damaged.descriptor);
  const auto served = serve_asset(site, "/assets/pair");
  ASSERT_TRUE(served);
  EXPECT_EQ(served->key, "/assets/pair/index.html");
}

// With the root page unreadable, nothing is left after the last step, yet entries that decode are
// still served.
TEST(Serving, NothingAnswersWhenEvenTheRedirectPageIsDamaged) {
  const std::vector<unsigned char> garbage = {1, 2, 3};
  const DamagedTable damaged("/index.html", garbage);
  const framework::EmbeddedAssets site(damaged.descriptor);
  EXPECT_EQ(serve_asset(site, "/nowhere"), std::nullopt);
  EXPECT_TRUE(serve_asset(site, "/assets/dot.png"));
}

TEST(Serving, ThePageFilesAreServedAsThePageExpects) {
  const framework::EmbeddedAssets page(app::embedded_page_assets);
  // Every fallback row below depends on the root page decoding.
  const auto redirect = page.get("/index.html");
  ASSERT_TRUE(redirect);
  expect_served(
      page,
      {
          {"nimbra://app.localhost", "/index.html", "text/html"},
          {"/", "/index.html", "text/html"},
          {"/lut-generator/", "/lut-generator/index.html", "text/html"},
          {"/lut-generator", "/lut-generator/index.html", "text/html"},
          {"/nowhere/picture.png", "/index.html", "text/html"},
          // The desktop page script is injected as text, not served.
          {"/lut-generator/desktop.js", "/index.html", "text/html"},
          {"/lut-generator/manifest.webmanifest", "/lut-generator/manifest.webmanifest", "text/html"},
          {"/assets/qv-zoomhud.js", "/assets/qv-zoomhud.js", "text/javascript"},
          {"/assets/benzin-400.woff", "/assets/benzin-400.woff", "application/font-woff"},
          {"/assets/benzin-800.woff", "/assets/benzin-800.woff", "application/font-woff"},
          {"/assets/logo-word-white.png", "/assets/logo-word-white.png", "image/png"},
          {"/assets/logo-mark-white.png", "/assets/logo-mark-white.png", "image/png"},
          {"/assets/logo-word-dark.png", "/assets/logo-word-dark.png", "image/png"},
          {"/assets/logo-mark-dark.png", "/assets/logo-mark-dark.png", "image/png"},
          {"/assets/appicons/lut-generator-180.png", "/assets/appicons/lut-generator-180.png", "image/png"},
          {"/assets/appicons/lut-generator-512.png", "/assets/appicons/lut-generator-512.png", "image/png"},
          {"/Lut-Generator/index.html", "/index.html", "text/html"},
          {"/lut-generator/index%2Ehtml", "/lut-generator/index.html", "text/html"},
      });
}

// All threads share one EmbeddedAssets with no lock. Expected bodies are read once beforehand in
// table order, so index k names the same entry on both sides.
TEST(Serving, ConcurrentRequestsNeedNoLock) {
  const framework::EmbeddedAssets page(app::embedded_page_assets);
  std::vector<std::vector<unsigned char>> expected;
  for (const framework::AssetEntry& entry : app::embedded_page_assets.entries) {
    // Dereferenced directly, so every entry of the page table must decode.
    expected.push_back(*page.get(entry.path_view()));
  }
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round) {
        for (std::size_t i = 0; i < expected.size(); ++i) {
          // Each thread starts at its own offset and wraps: with 10 entries, thread 3 asks for 3
          // to 9 and then 0 to 2, so threads hit different entries at the same time.
          const std::size_t k = (i + t) % expected.size();
          const auto served = serve_asset(page, app::embedded_page_assets.entries[k].path_view());
          if (!served || served->body != expected[k]) ++mismatches;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, 0);
}

// Cutting at "?" or "#" comes before decoding, so "/%3F" keeps a decoded "?" while "/a?b/c" gives
// "/a". Only complete "%XX" escapes decode, and only once: "/%2525" gives "/%25". Decoding also
// comes before splitting, so "/a/%2F/" leaves only empty segments after "a". Empty segments, "."
// segments and trailing slashes go, ".." stays as text, and an empty key means "/index.html".
TEST(RequestKeys, CutDecodeAndJoin) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"?a=1", "/index.html"},
      {"#/", "/index.html"},
      {"/a/", "/a"},
      {"/a//", "/a"},
      {"a/b", "/a/b"},
      {"/a?b/c", "/a"},
      {"/a#b?c", "/a"},
      {"/%41%62", "/Ab"},
      {"/%4", "/%4"},
      {"/%zz%", "/%zz%"},
      {"/%3F", "/?"},
      {"/%25", "/%"},
      {"/%2525", "/%25"},
      {"/%C3%BC", "/\xC3\xBC"},
      {"/%FF", "/\xEF\xBF\xBD"},
      {"//", "/"},
      {"/a/%2F/", "/a"},
      {"/./a/../b", "/a/../b"},
  };
  for (const auto& [request, key] : cases)
    EXPECT_EQ(framework::asset_key_for_request(request), key) << request;
}

// A cut-off prefix of a valid sequence is one unit and gets one replacement; the byte that breaks
// it is then read on its own. A byte that cannot stand where it is forms a unit alone, so the
// overlong, surrogate and above-range rows get one replacement per byte.
TEST(RequestKeys, InvalidUtf8IsReplacedByMaximalSubparts) {
  const std::string r = "\xEF\xBF\xBD";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\xE2\x82", "a" + r},  // cut-off sequence: one replacement
      {"\xE2\x82"
       "A",
       r + "A"},                                 // the byte that breaks it stays
      {"\xC0\xAF", r + r},                       // overlong lead
      {"\xED\xA0\x80", r + r + r},               // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},       // above U+10FFFF
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // valid four bytes
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},          // valid three bytes
      {"\x80"
       "a\xFF",
       r + "a" + r},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(framework::utf8_lossy(bytes), text);
}

// The body's leading bytes are checked before the extension. HTML is found after whitespace and in
// any letter case, but only when the tag name ends there, as with ">"; "<htmlx>", a bare "<html"
// and a leading byte-order mark leave the choice to the extension. ".svg" ignores signatures.
TEST(ContentTypes, SignatureFirstThenExtension) {
  auto type = [](std::string_view key, std::string_view body) {
    return std::string(
        framework::content_type_for(key, {reinterpret_cast<const unsigned char*>(body.data()), body.size()}));
  };
  EXPECT_EQ(type("/a.js", "\x89PNG\r\n\x1A\n...."), "image/png");
  EXPECT_EQ(type("/a.txt", " \n\t<!DOCTYPE HTML>"), "text/html");
  EXPECT_EQ(type("/a.js", "<HTML>"), "text/html");
  EXPECT_EQ(type("/a.js", "<htmlx>"), "text/javascript");
  EXPECT_EQ(type("/a.js", "<html"), "text/javascript");
  EXPECT_EQ(type("/a.js", "\xEF\xBB\xBF<html>"), "text/javascript");
  EXPECT_EQ(type("/a.css", "wOFF"), "application/font-woff");
  EXPECT_EQ(type("/a.svg", "\x89PNG\r\n\x1A\n...."), "image/svg+xml");
  // WebP and WAVE are RIFF files: the tag at byte 8 alone does not make one.
  EXPECT_EQ(type("/a.js", std::string_view("RIFF\x24\0\0\0WEBPVP8 ", 16)), "image/webp");
  EXPECT_EQ(type("/a.js", std::string_view("RIFF\x24\0\0\0WAVEfmt ", 16)), "audio/x-wav");
  EXPECT_EQ(type("/a.js", "// Make WAVE forms"), "text/javascript");
  EXPECT_EQ(type("/a.css", "/* Some WEBP art */"), "text/css");
  // Extensions match case-sensitively. ".JS", ".tar.gz", a dot only in a folder name and no dot at
  // all each end at text/html, while ".bin" has its own type.
  EXPECT_EQ(type("/a.JS", "x"), "text/html");
  EXPECT_EQ(type("/a.tar.gz", "x"), "text/html");
  EXPECT_EQ(type("/a.b/c", "x"), "text/html");
  EXPECT_EQ(type("/a", "x"), "text/html");
  EXPECT_EQ(type("/a.mjs", ""), "text/javascript");
  EXPECT_EQ(type("/a.jsonld", "{}"), "application/ld+json");
  EXPECT_EQ(type("/a.ico", "x"), "image/vnd.microsoft.icon");
  EXPECT_EQ(type("/a.bin", "x"), "application/octet-stream");
}

}  // namespace
