/*
 * Answers asset look-ups from a build-time perfect-hash table: find_asset hashes the path with the
 * table's key, takes its bucket's displacement to reach one slot and confirms the stored path
 * there. EmbeddedAssets::get decompresses the entry it finds, while list and script_hashes read
 * the descriptor as it is.
 */
#include "framework/assets.h"

#include <brotli/decode.h>

#include <memory>

namespace nimbra::framework {

const AssetEntry* find_asset(const AssetTableDescriptor& table, std::string_view path) noexcept {
  // Either span being empty would make the modulo in asset_bucket or asset_slot divide by zero.
  if (table.entries.empty() || table.displacements.empty()) return nullptr;
  const std::uint64_t hash = asset_hash(table.hash_key, path);
  const std::uint32_t displacement = table.displacements[asset_bucket(hash, table.displacements.size())];
  const AssetEntry& entry = table.entries[asset_slot(hash, displacement, table.entries.size())];
  return entry.path_view() == path ? &entry : nullptr;
}

std::optional<std::vector<unsigned char>> decompress_asset(std::span<const unsigned char> stream) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;

  // The buffer holds at least one byte, so the decoder always has somewhere to write, and it
  // doubles on each NEEDS_MORE_OUTPUT: a 1000-byte stream that gives 5000 bytes grows to 2000,
  // 4000 and 8000, then is cut to 5000.
  std::vector<unsigned char> out(stream.size() > 0 ? stream.size() : 1);
  std::size_t available_in = stream.size();
  const std::uint8_t* next_in = stream.data();
  std::size_t written = 0;
  for (;;) {
    std::size_t available_out = out.size() - written;
    std::uint8_t* next_out = out.data() + written;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                                     &available_out, &next_out, nullptr);
    written = out.size() - available_out;
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      out.resize(out.size() * 2);
      continue;
    }
    // NEEDS_MORE_INPUT after all input is used means the stream ended early, and input left over
    // after SUCCESS means bytes follow its end.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
    out.resize(written);
    return out;
  }
}

std::optional<std::vector<unsigned char>> EmbeddedAssets::get(std::string_view key) const {
  const AssetEntry* entry = find_asset(table_, key);
  if (!entry) return std::nullopt;
  return decompress_asset(entry->stream());
}

Assets::Listing EmbeddedAssets::list() const {
  Listing listing;
  listing.reserve(table_.entries.size());
  for (const AssetEntry& entry : table_.entries) listing.emplace_back(entry.path_view(), entry.stream());
  return listing;
}

std::vector<std::string_view> EmbeddedAssets::script_hashes(std::string_view page_key) const {
  std::vector<std::string_view> hashes(table_.script_hashes.begin(), table_.script_hashes.end());
  for (const PageScriptHashes& page : table_.page_script_hashes) {
    if (page.page == page_key) hashes.insert(hashes.end(), page.hashes.begin(), page.hashes.end());
  }
  return hashes;
}

}  // namespace nimbra::framework
