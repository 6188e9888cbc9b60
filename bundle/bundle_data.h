// Layout of the table that tg_pack generates; only bundle.cpp reads it.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" const unsigned char tg_bundle_blob[];
extern "C" const unsigned char tg_bundle_blob_end[];

namespace tg::bundle_data {

struct Record {
  uint32_t offset;      // into tg_bundle_blob
  uint32_t compressed;  // stored bytes
  uint32_t size;        // decompressed bytes
};

struct Entry {
  const char* key;
  uint32_t record;      // index into kRecords; equal contents share one record
  uint32_t page_first;  // index into kPageDigests
  uint32_t page_count;
};

extern const Record kRecords[];
extern const size_t kRecordCount;
extern const Entry kEntries[];  // sorted by key, bytewise
extern const size_t kEntryCount;
extern const char* const kScriptDigests[];
extern const size_t kScriptDigestCount;
extern const char* const kPageDigests[];

}  // namespace tg::bundle_data
