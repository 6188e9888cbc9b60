/*
 * Answers lookups from the tables and the blob linked into the program. A key leads to its entry,
 * the entry to a record, and the record to a slice of the blob, which is returned as stored or
 * decompressed into a new string. The digest lists are built on first use and handed out by
 * reference from then on.
 */
#include "bundle.h"

#include <brotli/decode.h>

#include <algorithm>
#include <unordered_map>

#include "bundle_data.h"

namespace tg {

namespace {

using bundle_data::kEntries;
using bundle_data::kEntryCount;

const bundle_data::Entry* find_entry(std::string_view key) {
  const auto* end = kEntries + kEntryCount;
  // The binary search relies on kEntries being sorted bytewise. It stops at the first key not less
  // than the wanted one, so equality still has to be checked.
  const auto* it = std::lower_bound(kEntries, end, key, [](const bundle_data::Entry& e, std::string_view k) {
    return std::string_view(e.key) < k;
  });
  if (it == end || std::string_view(it->key) != key) return nullptr;
  return it;
}

}  // namespace

std::optional<std::string_view> bundle_compressed(std::string_view key) {
  const bundle_data::Entry* entry = find_entry(key);
  if (!entry) return std::nullopt;
  const bundle_data::Record& r = bundle_data::kRecords[entry->record];
  // The view points into the embedded blob, so it stays valid for the whole run.
  return std::string_view(reinterpret_cast<const char*>(tg_bundle_blob) + r.offset, r.compressed);
}

std::optional<std::string> bundle_get(std::string_view key) {
  const bundle_data::Entry* entry = find_entry(key);
  if (!entry) return std::nullopt;
  const bundle_data::Record& r = bundle_data::kRecords[entry->record];
  std::string out(r.size, '\0');
  // Passed in as the room available and set to the bytes written, so a short result is caught by
  // the comparison with r.size.
  size_t size = out.size();
  // The packer verified every record, so a failure here means a corrupt program.
  if (BrotliDecoderDecompress(r.compressed, tg_bundle_blob + r.offset, &size,
                              reinterpret_cast<uint8_t*>(out.data())) != BROTLI_DECODER_RESULT_SUCCESS ||
      size != r.size) {
    return std::nullopt;
  }
  return out;
}

const std::vector<std::string>& bundle_script_digests() {
  // The count leaves out the nullptr that the packer writes at the end of the array, which must
  // not reach a std::string.
  static const std::vector<std::string> digests(
      bundle_data::kScriptDigests, bundle_data::kScriptDigests + bundle_data::kScriptDigestCount);
  return digests;
}

const std::vector<std::string>& bundle_page_digests(std::string_view key) {
  static const auto by_key = [] {
    std::unordered_map<std::string_view, std::vector<std::string>> map;
    for (size_t i = 0; i < kEntryCount; ++i) {
      const bundle_data::Entry& e = kEntries[i];
      if (e.page_count == 0) continue;
      // With page_first 3 and page_count 2, this page owns kPageDigests[3] and [4].
      const char* const* first = bundle_data::kPageDigests + e.page_first;
      map[e.key] = std::vector<std::string>(first, first + e.page_count);
    }
    return map;
  }();
  static const std::vector<std::string> none;
  const auto it = by_key.find(key);
  return it == by_key.end() ? none : it->second;
}

size_t bundle_size() { return kEntryCount; }

std::vector<std::string_view> bundle_keys() {
  std::vector<std::string_view> keys;
  keys.reserve(kEntryCount);
  for (size_t i = 0; i < kEntryCount; ++i) keys.emplace_back(kEntries[i].key);
  return keys;
}

size_t bundle_stored_bytes() { return static_cast<size_t>(tg_bundle_blob_end - tg_bundle_blob); }

}  // namespace tg
