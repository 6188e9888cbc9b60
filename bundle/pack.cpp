// tg_pack: turns a web build folder into the embedded bundle table.
//
//   tg_pack <web-dir> <out-dir> [--expect-count N] [--quality Q]
//
// Writes <out-dir>/bundle_blob.bin (each distinct content once, Brotli) and
// <out-dir>/bundle_index.cpp (keys, records, digest lists). Fails, writing
// nothing, when a record does not decompress to its content, the key count is
// not the expected one, /index.html is missing, or a version list names a
// version without its folder.
#include <brotli/decode.h>
#include <brotli/encode.h>
#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pack_html.h"

namespace fs = std::filesystem;

namespace {

struct Options {
  fs::path web_dir;
  fs::path out_dir;
  long expect_count = -1;
  int quality = BROTLI_MAX_QUALITY;
};

struct File {
  std::string key;
  std::string content;  // as stored (pages carry their placeholders)
  size_t record = 0;
  std::vector<std::string> page_digests;
};

struct Record {
  const std::string* content;  // the first file with this content
  std::string compressed;
  size_t offset = 0;
};

[[noreturn]] void fail(const std::string& message) {
  std::cerr << "tg_pack: " << message << "\n";
  std::exit(1);
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path.string());
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// 'sha256-<base64>': the hash-source form of a content security policy.
std::string hash_source(std::string_view data) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(data.data()), data.size());
  guint8 digest[32];
  gsize len = sizeof digest;
  g_checksum_get_digest(sum, digest, &len);
  g_checksum_free(sum);
  gchar* b64 = g_base64_encode(digest, len);
  std::string out = "'sha256-" + std::string(b64) + "'";
  g_free(b64);
  return out;
}

std::vector<File> collect(const fs::path& web_dir) {
  if (!fs::is_directory(web_dir)) fail("not a folder: " + web_dir.string());
  std::vector<File> files;
  for (auto it = fs::recursive_directory_iterator(web_dir); it != fs::recursive_directory_iterator(); ++it) {
    // Dot files (the build stamp) are build bookkeeping, not part of the app.
    if (it->path().filename().string().front() == '.') {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    File f;
    f.key = "/" + fs::relative(it->path(), web_dir).generic_string();
    f.content = read_file(it->path());
    files.push_back(std::move(f));
  }
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.key < b.key; });
  return files;
}

std::string compress(const std::string& data, int quality) {
  size_t size = BrotliEncoderMaxCompressedSize(data.size());
  if (size == 0) size = data.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(
          quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
          reinterpret_cast<const uint8_t*>(data.data()), &size, reinterpret_cast<uint8_t*>(out.data()))) {
    fail("brotli could not compress a record");
  }
  out.resize(size);
  return out;
}

bool decompresses_to(const std::string& compressed, const std::string& original) {
  std::string out(original.size(), '\0');
  size_t size = out.size();
  const auto result = BrotliDecoderDecompress(
      compressed.size(), reinterpret_cast<const uint8_t*>(compressed.data()), &size,
      reinterpret_cast<uint8_t*>(out.data()));
  return result == BROTLI_DECODER_RESULT_SUCCESS && size == original.size() && out == original;
}

void compress_all(std::vector<Record>& records, int quality) {
  const unsigned workers = std::max(1u, std::min(2u, std::thread::hardware_concurrency()));
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) {
    threads.emplace_back([&, w] {
      for (size_t i = w; i < records.size(); i += workers) {
        records[i].compressed = compress(*records[i].content, quality);
      }
    });
  }
  for (auto& t : threads) t.join();
}

void check_version_list(const std::map<std::string, const File*>& by_key, const char* list_key,
                        const char* channel) {
  const auto it = by_key.find(list_key);
  if (it == by_key.end()) return;
  nlohmann::json list = nlohmann::json::parse(it->second->content, nullptr, false);
  if (!list.is_array()) fail(std::string(list_key) + " is not a JSON array");
  for (const auto& v : list) {
    if (!v.is_string()) fail(std::string(list_key) + " holds a non-string");
    const std::string page = "/v/" + v.get<std::string>() + "/" + channel + "/index.html";
    if (!by_key.count(page)) fail(std::string(list_key) + " lists a version without " + page);
  }
}

std::string c_string(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f || c == '?') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string index_source(const std::vector<File>& files, const std::vector<Record>& records,
                         const std::vector<std::string>& script_digests) {
  std::ostringstream o;
  o << "// Generated by tg_pack from the web build. Do not edit.\n"
    << "#include \"bundle_data.h\"\n\nnamespace tg::bundle_data {\n\n";
  o << "const Record kRecords[] = {\n";
  for (const Record& r : records) {
    o << "    {" << r.offset << "u, " << r.compressed.size() << "u, " << r.content->size() << "u},\n";
  }
  o << "};\nconst size_t kRecordCount = " << records.size() << ";\n\n";

  o << "const Entry kEntries[] = {\n";
  size_t page_first = 0;
  for (const File& f : files) {
    o << "    {" << c_string(f.key) << ", " << f.record << "u, " << page_first << "u, "
      << f.page_digests.size() << "u},\n";
    page_first += f.page_digests.size();
  }
  o << "};\nconst size_t kEntryCount = " << files.size() << ";\n\n";

  o << "const char* const kScriptDigests[] = {\n";
  for (const auto& d : script_digests) o << "    " << c_string(d) << ",\n";
  o << "    nullptr,\n};\nconst size_t kScriptDigestCount = " << script_digests.size() << ";\n\n";

  o << "const char* const kPageDigests[] = {\n";
  for (const File& f : files) {
    for (const auto& d : f.page_digests) o << "    " << c_string(d) << ",\n";
  }
  o << "    nullptr,\n};\n\n}  // namespace tg::bundle_data\n";
  return o.str();
}

// Writes through a temporary file so a failed run never leaves a half-written table.
void write_file(const fs::path& path, const std::string& data) {
  const fs::path tmp = path.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out) fail("cannot write " + tmp.string());
  }
  fs::rename(tmp, path);
}

Options parse_args(int argc, char** argv) {
  Options o;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--expect-count" && i + 1 < argc) {
      o.expect_count = std::stol(argv[++i]);
    } else if (arg == "--quality" && i + 1 < argc) {
      o.quality = std::stoi(argv[++i]);
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2) {
    fail("usage: tg_pack <web-dir> <out-dir> [--expect-count N] [--quality Q]");
  }
  o.web_dir = positional[0];
  o.out_dir = positional[1];
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const Options opt = parse_args(argc, argv);
  std::vector<File> files = collect(opt.web_dir);

  if (opt.expect_count >= 0 && files.size() != static_cast<size_t>(opt.expect_count)) {
    fail("the web build has " + std::to_string(files.size()) + " files, expected " +
         std::to_string(opt.expect_count));
  }

  std::map<std::string, const File*> by_key;
  for (const File& f : files) by_key[f.key] = &f;
  if (!by_key.count("/index.html")) fail("the web build has no /index.html");
  check_version_list(by_key, "/versions.json", "stable");
  check_version_list(by_key, "/versions-beta.json", "beta");

  std::vector<std::string> script_digests;
  for (File& f : files) {
    if (ends_with(f.key, ".html")) {
      tg::pack::PackedPage page = tg::pack::pack_html(f.content);
      f.content = std::move(page.text);
      for (const auto& script : page.inline_scripts) f.page_digests.push_back(hash_source(script));
    } else if (ends_with(f.key, ".js")) {
      script_digests.push_back(hash_source(f.content));
    }
  }

  std::vector<Record> records;
  std::map<std::string_view, size_t> record_of;  // content → record
  for (File& f : files) {
    const auto [it, added] = record_of.try_emplace(f.content, records.size());
    if (added) records.push_back(Record{&f.content, {}, 0});
    f.record = it->second;
  }
  compress_all(records, opt.quality);

  std::string blob;
  for (Record& r : records) {
    if (!decompresses_to(r.compressed, *r.content)) fail("a record does not decompress");
    r.offset = blob.size();
    blob += r.compressed;
  }
  if (blob.size() > UINT32_MAX) fail("the bundle is larger than 4 GiB");
  // Every key must come back as its own content from the blob as laid out.
  for (const File& f : files) {
    const Record& r = records[f.record];
    if (!decompresses_to(blob.substr(r.offset, r.compressed.size()), f.content)) {
      fail("record of " + f.key + " does not decompress to its content");
    }
  }

  fs::create_directories(opt.out_dir);
  write_file(opt.out_dir / "bundle_blob.bin", blob);
  write_file(opt.out_dir / "bundle_index.cpp", index_source(files, records, script_digests));

  size_t original = 0;
  for (const File& f : files) original += f.content.size();
  std::cout << "tg_pack: " << files.size() << " keys, " << records.size() << " distinct records, " << original
            << " bytes of content, " << blob.size() << " bytes stored, " << script_digests.size()
            << " script digests\n";
  return 0;
}
