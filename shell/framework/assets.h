// The embedded asset table and the asset interface through which the app-asset protocol reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace nimbra::framework {

class Application;

// The app origin: the app-asset protocol answers every request to it from the embedded assets.
inline constexpr std::string_view kAppScheme = "nimbra";
inline constexpr std::string_view kAppHost = "app.localhost";
inline constexpr std::string_view kAppOrigin = "nimbra://app.localhost";

// One file of an embedded table: its path ("/"-separated, beginning with "/") and its bytes as one
// raw Brotli stream. Both live in the executable's read-only data.
struct AssetEntry {
  const char* path;
  std::size_t path_size;
  const unsigned char* data;
  std::size_t data_size;

  std::string_view path_view() const { return {path, path_size}; }
  std::span<const unsigned char> stream() const { return {data, data_size}; }
};

// Further script hashes of one page, in the source form of a content security policy.
struct PageScriptHashes {
  std::string_view page;
  std::span<const std::string_view> hashes;
};

// A table made at build time: a perfect-hash index over the paths (hash key, one displacement per
// bucket, the entries ordered by their slot) and the page script hashes. Everything it points to
// is read-only data, so copying the descriptor copies four spans and a number.
struct AssetTableDescriptor {
  std::uint64_t hash_key;
  std::span<const std::uint32_t> displacements;
  std::span<const AssetEntry> entries;
  std::span<const std::string_view> script_hashes;
  std::span<const PageScriptHashes> page_script_hashes;
};

// The keyed hash and the slot choice, shared by the build-time generator and the look-up.
constexpr std::uint64_t mix64(std::uint64_t x) noexcept {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

constexpr std::uint64_t asset_hash(std::uint64_t key, std::string_view text) noexcept {
  std::uint64_t h = 0xcbf29ce484222325ULL ^ key;
  for (char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  return mix64(h ^ text.size());
}

constexpr std::size_t asset_bucket(std::uint64_t hash, std::size_t buckets) noexcept {
  return static_cast<std::size_t>((hash >> 32) % buckets);
}

constexpr std::size_t asset_slot(std::uint64_t hash, std::uint32_t displacement, std::size_t slots) noexcept {
  return static_cast<std::size_t>(mix64(hash + displacement * 0x9e3779b97f4a7c15ULL) % slots);
}

// The entry stored under exactly this path, or nullptr. One hash, one displacement, one compare.
const AssetEntry* find_asset(const AssetTableDescriptor& table, std::string_view path) noexcept;

// Decompresses one raw Brotli stream into a buffer whose first capacity is the stream's length.
// A stream that ends early, is malformed or has bytes after its end gives nothing.
std::optional<std::vector<unsigned char>> decompress_asset(std::span<const unsigned char> stream);

// What the framework asks of an application's assets.
class Assets {
 public:
  using Listing = std::vector<std::pair<std::string_view, std::span<const unsigned char>>>;

  virtual ~Assets() = default;
  // Called once with the running application.
  virtual void setup(Application& app) = 0;
  // The decompressed bytes stored under this key, owned by the caller.
  virtual std::optional<std::vector<unsigned char>> get(std::string_view key) const = 0;
  // Every entry (path, compressed bytes) in table order.
  virtual Listing list() const = 0;
  // The script hashes for every page followed by those of this page.
  virtual std::vector<std::string_view> script_hashes(std::string_view page_key) const = 0;
};

// The asset interface over a compiled-in table.
class EmbeddedAssets final : public Assets {
 public:
  explicit EmbeddedAssets(const AssetTableDescriptor& table) : table_(table) {}

  void setup(Application&) override {}
  std::optional<std::vector<unsigned char>> get(std::string_view key) const override;
  Listing list() const override;
  std::vector<std::string_view> script_hashes(std::string_view page_key) const override;

 private:
  AssetTableDescriptor table_;
};

}  // namespace nimbra::framework
