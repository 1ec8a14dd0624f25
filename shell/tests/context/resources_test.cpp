// The executable's resources as the Windows resource compiler made them (a .res file named by
// NIMBRA_RES_FILE): icon group 32512, the version block and the manifest, all in language 1033.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/app_context.h"

using namespace nimbra;

namespace {

using Bytes = std::vector<unsigned char>;

// These are the ordinal resource type numbers of the Windows resource format.
constexpr int kIcon = 3, kGroupIcon = 14, kVersion = 16, kManifest = 24;
constexpr int kEnglishUs = 1033;

// Little-endian: the bytes 0x34 then 0x12 read as 0x1234.
std::uint32_t u16(const Bytes& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
std::uint32_t u32(const Bytes& b, std::size_t at) { return u16(b, at) | (u16(b, at + 2) << 16); }

struct Resource {
  int type;  // ordinal types only; named ones are -1
  int name;
  int language;
  Bytes data;
};

// Resource headers: data size, header size, type, name (ordinal or UTF-16 text), aligned to four
// bytes, then data version, memory flags, language, version, characteristics; data follows,
// padded to four bytes.
std::vector<Resource> read_res(const Bytes& file) {
  std::vector<Resource> resources;
  std::size_t at = 0;
  // 32 bytes is the smallest header, with ordinal type and name: sizes 8, type 4, name 4, data
  // version 4, flags 2, language 2, version 4 and characteristics 4.
  while (at + 32 <= file.size()) {
    const std::uint32_t data_size = u32(file, at), header_size = u32(file, at + 4);
    auto ordinal = [&](std::size_t field) -> int {
      // 0xFFFF marks an ordinal held in the next two bytes. A text name gives -1.
      return u16(file, field) == 0xFFFF ? static_cast<int>(u16(file, field + 2)) : -1;
    };
    const std::size_t type_at = at + 8;
    std::size_t name_at = type_at + 4;
    // A text type runs in UTF-16 up to a zero unit, and the name starts after that zero.
    if (u16(file, type_at) != 0xFFFF) {
      name_at = type_at;
      while (u16(file, name_at) != 0) name_at += 2;
      name_at += 2;
    }
    // The 2-byte language is followed only by version and characteristics, 4 bytes each, so it
    // sits at header_size - 10.
    const int language = static_cast<int>(u16(file, at + header_size - 10));
    // Entries with no data are not kept.
    if (data_size > 0) {
      resources.push_back(
          {ordinal(type_at), ordinal(name_at), language,
           Bytes(file.begin() + at + header_size, file.begin() + at + header_size + data_size)});
    }
    // Rounds up to four bytes. Header 32 plus data 5 ends at 37, and the next entry starts at 40.
    at = (at + header_size + data_size + 3) & ~std::size_t{3};
  }
  return resources;
}

// The UTF-16LE text that follows `key` and its padding in a version block.
std::u16string version_value(const Bytes& block, std::u16string_view key) {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < block.size(); i += 2) text.push_back(static_cast<char16_t>(u16(block, i)));
  // The key must be followed by a NUL, so a key does not match the start of a longer text. The
  // value starts after the padding NULs and runs up to the next NUL.
  std::size_t at = text.find(std::u16string(key) + u'\0');
  if (at == std::u16string::npos) return u"<missing>";
  at += key.size();
  while (at < text.size() && text[at] == u'\0') ++at;
  return text.substr(at, text.find(u'\0', at) - at);
}

class Resources : public testing::Test {
 protected:
  // An ASSERT in SetUp stops the test before any check runs on empty resources.
  void SetUp() override {
    const char* path = std::getenv("NIMBRA_RES_FILE");
    ASSERT_NE(path, nullptr) << "NIMBRA_RES_FILE names the compiled resources";
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    resources_ = read_res(Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }

  // Returns the first resource with this type and name. Language plays no part.
  const Resource* find(int type, int name) const {
    for (const Resource& r : resources_) {
      if (r.type == type && r.name == name) return &r;
    }
    return nullptr;
  }

  std::vector<Resource> resources_;
};

TEST_F(Resources, EverythingIsInLanguage1033) {
  ASSERT_FALSE(resources_.empty());
  for (const Resource& r : resources_) EXPECT_EQ(r.language, kEnglishUs) << r.type << "/" << r.name;
}

TEST_F(Resources, IconGroup32512HoldsSixPngImagesOf32Bits) {
  const Resource* group = find(kGroupIcon, app::kIconResource);
  ASSERT_NE(group, nullptr);
  // The group starts with a 6-byte header (type at offset 2, count at offset 4). It is followed by
  // 14-byte entries: width at 0, bit count at 6, byte size at 8 and icon id at 12.
  ASSERT_EQ(u16(group->data, 2), 1u);  // icon, not cursor
  ASSERT_EQ(u16(group->data, 4), 6u);
  std::vector<int> sizes;
  for (std::size_t i = 0; i < 6; ++i) {
    const std::size_t entry = 6 + i * 14;
    // A width byte of 0 stands for 256.
    sizes.push_back(group->data[entry] == 0 ? 256 : group->data[entry]);
    EXPECT_EQ(u16(group->data, entry + 6), 32u);
    const Resource* image = find(kIcon, static_cast<int>(u16(group->data, entry + 12)));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->data.size(), u32(group->data, entry + 8));
    // Each image is PNG data, checked by the first four bytes of the PNG signature.
    EXPECT_EQ(Bytes(image->data.begin(), image->data.begin() + 4), (Bytes{0x89, 'P', 'N', 'G'}));
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 256}));
}

TEST_F(Resources, VersionBlockCarriesTheApplicationsIdentity) {
  const Resource* version = find(kVersion, 1);
  ASSERT_NE(version, nullptr);
  const Bytes& d = version->data;
  std::size_t fixed = 0;
  while (fixed + 52 <= d.size() && u32(d, fixed) != 0xFEEF04BD) fixed += 4;
  ASSERT_LE(fixed + 52, d.size()) << "no fixed file info";
  EXPECT_EQ(u32(d, fixed + 8), 0x00010000u);   // file version 1.0
  EXPECT_EQ(u32(d, fixed + 12), 0u);           // .0.0
  EXPECT_EQ(u32(d, fixed + 16), 0x00010000u);  // product version 1.0
  EXPECT_EQ(u32(d, fixed + 20), 0u);
  EXPECT_EQ(u32(d, fixed + 24), 0x3Fu);     // flag mask
  EXPECT_EQ(u32(d, fixed + 28), 0u);        // no flags
  EXPECT_EQ(u32(d, fixed + 32), 0x40004u);  // 32-bit Windows NT
  EXPECT_EQ(u32(d, fixed + 36), 1u);        // application

  // The string table, keyed by language and code page, must be present.
  EXPECT_NE(version_value(d, u"000004b0"), u"<missing>");
  EXPECT_EQ(version_value(d, u"CompanyName"), u"CADRELLE");
  EXPECT_EQ(version_value(d, u"FileDescription"), u"Nimbra LUT Generator");
  EXPECT_EQ(version_value(d, u"FileVersion"), u"1.0.0");
  EXPECT_EQ(version_value(d, u"LegalCopyright"), u"\u00A9 2026 CADRELLE. Alle Rechte vorbehalten.");
  EXPECT_EQ(version_value(d, u"ProductName"), u"Nimbra LUT Generator");
  EXPECT_EQ(version_value(d, u"ProductVersion"), u"1.0.0");
  EXPECT_NE(version_value(d, u"Translation"), u"<missing>");
  // The translation, the block's last value: language 0, code page 1200.
  EXPECT_EQ(Bytes(d.end() - 4, d.end()), (Bytes{0x00, 0x00, 0xB0, 0x04}));
}

TEST_F(Resources, ManifestDependsOnCommonControls6Alone) {
  const Resource* manifest = find(kManifest, 1);
  ASSERT_NE(manifest, nullptr);
  const std::string xml(manifest->data.begin(), manifest->data.end());
  for (const char* part :
       {"name=\"Microsoft.Windows.Common-Controls\"", "version=\"6.0.0.0\"", "type=\"win32\"",
        "processorArchitecture=\"*\"", "language=\"*\"", "publicKeyToken=\"6595b64144ccf1df\""}) {
    EXPECT_NE(xml.find(part), std::string::npos) << part;
  }
  // The first and last positions are equal only if "<dependency>" appears at most once.
  EXPECT_EQ(xml.find("<dependency>"), xml.rfind("<dependency>"));
  // None of these may appear anywhere in the manifest text.
  for (const char* absent : {"dpiAware", "dpiAwareness", "requestedExecutionLevel", "trustInfo"}) {
    EXPECT_EQ(xml.find(absent), std::string::npos) << absent;
  }
}

}  // namespace
