// Build-time generator of an embedded asset table.
//
//   asset_table_gen --out FILE --symbol NAME [--namespace NS] [--require PATH]... [--exclude PATH]...
//                   [--quality Q] [--window BITS] ROOT ITEM...
//
// Walks each ITEM below ROOT (a file, or a folder taken recursively; a missing item is skipped),
// compresses every file into one raw Brotli stream and writes a C++ source that defines
// `const nimbra::framework::AssetTableDescriptor NS::NAME`: the paths and streams as read-only data and a
// hash-and-displace perfect-hash index over the paths. An --exclude path is left out (a file that
// the program uses otherwise than by serving it). Fails when a --require path is not stored,
// and on a file name that can never be requested: not valid UTF-8, or holding a control character.
#include <brotli/encode.h>
#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <numeric>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/assets.h"

namespace fs = std::filesystem;

namespace {

struct Options {
  fs::path out;
  std::string symbol;
  std::string name_space;
  std::vector<std::string> required;
  std::set<std::string> excluded;
  int quality = 11;
  int window = 22;
  fs::path root;
  std::vector<std::string> items;
};

struct File {
  std::string path;  // "/"-separated, beginning with "/"
  std::string stream;
};

struct Index {
  std::uint64_t key = 0;
  std::vector<std::uint32_t> displacements;
  std::vector<std::size_t> slot_of_file;
};

Options parse_options(int argc, char** argv) {
  Options options;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error("missing value after " + arg);
      return argv[++i];
    };
    if (arg == "--out")
      options.out = value();
    else if (arg == "--symbol")
      options.symbol = value();
    else if (arg == "--namespace")
      options.name_space = value();
    else if (arg == "--require")
      options.required.push_back(value());
    else if (arg == "--exclude")
      options.excluded.insert(value());
    else if (arg == "--quality")
      options.quality = std::stoi(value());
    else if (arg == "--window")
      options.window = std::stoi(value());
    else if (arg.starts_with("--"))
      throw std::runtime_error("unknown option " + arg);
    else
      positional.push_back(arg);
  }
  if (options.out.empty() || options.symbol.empty() || positional.empty()) {
    throw std::runtime_error("usage: asset_table_gen --out FILE --symbol NAME ROOT ITEM...");
  }
  options.root = positional.front();
  options.items.assign(positional.begin() + 1, positional.end());
  return options;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string compress(const std::string& bytes, int quality, int window) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(quality, window, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

// A byte outside printable ASCII, or a character that means something inside a string literal or
// at the end of a line, as a three-digit octal escape: safe in a literal and in a comment alike.
void append_escaped(std::string& text, unsigned char c) {
  static const char* const kOctal = "01234567";
  if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
    text += static_cast<char>(c);
    return;
  }
  text += '\\';
  text += kOctal[c >> 6];
  text += kOctal[(c >> 3) & 7];
  text += kOctal[c & 7];
}

std::string escaped(std::string_view bytes) {
  std::string text;
  for (unsigned char c : bytes) append_escaped(text, c);
  return text;
}

// A path a request can name: valid UTF-8 without control characters (C0, DEL and C1).
bool requestable(std::string_view path) {
  if (!g_utf8_validate_len(path.data(), path.size(), nullptr)) return false;
  for (const char* c = path.data(); c < path.data() + path.size(); c = g_utf8_next_char(c)) {
    if (g_unichar_iscntrl(g_utf8_get_char(c))) return false;
  }
  return true;
}

std::vector<File> collect(const Options& options) {
  std::vector<fs::path> found;
  for (const std::string& item : options.items) {
    const fs::path start = options.root / item;
    if (fs::is_regular_file(start)) {
      found.push_back(start);
    } else if (fs::is_directory(start)) {
      for (const auto& entry : fs::recursive_directory_iterator(start)) {
        if (entry.is_regular_file()) found.push_back(entry.path());
      }
    }
  }
  std::vector<File> files;
  std::set<std::string> seen;
  for (const fs::path& path : found) {
    std::string stored = "/" + fs::relative(path, options.root).generic_string();
    if (!requestable(stored)) {
      throw std::runtime_error(options.root.string() + escaped(stored) +
                               ": the file's name is not valid UTF-8 or holds a control character, so it can "
                               "never be requested");
    }
    if (options.excluded.count(stored)) continue;
    // Items that overlap name a file more than once; it is stored once (twins would never hash apart).
    if (!seen.insert(stored).second) continue;
    files.push_back({std::move(stored), compress(read_file(path), options.quality, options.window)});
  }
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.path < b.path; });
  return files;
}

// Hash and displace: buckets are placed largest first, each with the first displacement that puts
// all of its paths into free slots; a key that leaves a bucket unplaceable is replaced by the next.
Index build_index(const std::vector<File>& files) {
  const std::size_t slots = files.size();
  const std::size_t buckets = std::max<std::size_t>(1, (slots + 1) / 2);
  for (std::uint64_t key = 1;; ++key) {
    std::vector<std::uint64_t> hashes;
    std::vector<std::vector<std::size_t>> members(buckets);
    for (std::size_t i = 0; i < files.size(); ++i) {
      hashes.push_back(nimbra::framework::asset_hash(key, files[i].path));
      members[nimbra::framework::asset_bucket(hashes.back(), buckets)].push_back(i);
    }
    std::vector<std::size_t> order(buckets);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return members[a].size() > members[b].size(); });

    Index index{key, std::vector<std::uint32_t>(buckets, 0), std::vector<std::size_t>(slots)};
    std::vector<bool> taken(slots, false);
    bool placed_all = true;
    for (std::size_t bucket : order) {
      if (members[bucket].empty()) break;
      bool placed = false;
      for (std::uint32_t d = 0; d < 100000 && !placed; ++d) {
        std::vector<std::size_t> chosen;
        for (std::size_t file : members[bucket]) {
          const std::size_t slot = nimbra::framework::asset_slot(hashes[file], d, slots);
          if (taken[slot] || std::find(chosen.begin(), chosen.end(), slot) != chosen.end()) break;
          chosen.push_back(slot);
        }
        if (chosen.size() != members[bucket].size()) continue;
        for (std::size_t k = 0; k < chosen.size(); ++k) {
          taken[chosen[k]] = true;
          index.slot_of_file[members[bucket][k]] = chosen[k];
        }
        index.displacements[bucket] = d;
        placed = true;
      }
      if (!placed) {
        placed_all = false;
        break;
      }
    }
    if (placed_all) return index;
  }
}

// Bytes as the body of a narrow string literal, cut into lines of modest length.
void write_literal(std::ostream& out, const std::string& bytes) {
  std::string line = "\"";
  for (unsigned char c : bytes) {
    append_escaped(line, c);
    if (line.size() >= 200) {
      out << line << "\"\n";
      line = "\"";
    }
  }
  out << line << "\"";
}

void write_source(const Options& options, const std::vector<File>& files, const Index& index) {
  std::vector<const File*> by_slot(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) by_slot[index.slot_of_file[i]] = &files[i];

  std::string paths, streams;
  for (const File* file : by_slot) {
    paths += file->path;
    streams += file->stream;
  }

  const fs::path temporary = options.out.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary);
    out << "// Generated by asset_table_gen from " << files.size() << " files. Do not edit.\n"
        << "#include \"framework/assets.h\"\n\nnamespace {\n\n";
    out << "const char kPaths[] =\n";
    write_literal(out, paths);
    out << ";\n\nconst unsigned char kStreams[] =\n";
    write_literal(out, streams);
    out << ";\n\nconst std::uint32_t kDisplacements[] = {";
    for (std::uint32_t d : index.displacements) out << d << "u, ";
    out << "};\n\n";
    if (files.empty()) {
      out << "constexpr std::span<const nimbra::framework::AssetEntry> kEntries{};\n";
    } else {
      out << "const nimbra::framework::AssetEntry kEntries[] = {\n";
      std::size_t path_at = 0, stream_at = 0;
      for (const File* file : by_slot) {
        out << "    {kPaths + " << path_at << ", " << file->path.size() << ", kStreams + " << stream_at
            << ", " << file->stream.size() << "},  // \"" << escaped(file->path) << "\"\n";
        path_at += file->path.size();
        stream_at += file->stream.size();
      }
      out << "};\n";
    }
    out << "\n}  // namespace\n\n";
    const bool scoped = !options.name_space.empty();
    if (scoped) out << "namespace " << options.name_space << " {\n\n";
    out << "extern const nimbra::framework::AssetTableDescriptor " << options.symbol << ";\n"
        << "constinit const nimbra::framework::AssetTableDescriptor " << options.symbol << "{\n"
        << "    " << index.key << "ull, kDisplacements, kEntries, {}, {}};\n";
    if (scoped) out << "\n}  // namespace " << options.name_space << "\n";
    if (!out) throw std::runtime_error("cannot write " + temporary.string());
  }
  fs::rename(temporary, options.out);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options options = parse_options(argc, argv);
    const std::vector<File> files = collect(options);
    for (const std::string& required : options.required) {
      const bool stored =
          std::any_of(files.begin(), files.end(), [&](const File& file) { return file.path == required; });
      if (!stored) {
        throw std::runtime_error(required + " is not among the files below " + options.root.string() +
                                 ": every request falls back to it, so it must be there");
      }
    }
    write_source(options, files, build_index(files));
  } catch (const std::exception& error) {
    std::cerr << "asset_table_gen: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
