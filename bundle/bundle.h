// The embedded app bundle: every web app file of the root and versioned builds,
// stored Brotli-compressed in the program and decompressed on each lookup.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tg {

// The decompressed content of `key` (for example "/index.html"), or nothing when
// the key is not in the bundle. Keys match exactly and case-sensitively.
std::optional<std::string> bundle_get(std::string_view key);

// 'sha256-<base64>' for every bundle file whose key ends in ".js", in key order.
const std::vector<std::string>& bundle_script_digests();

// Digests of the inline scripts of the page `key`; empty for other keys.
const std::vector<std::string>& bundle_page_digests(std::string_view key);

// Number of keys.
size_t bundle_size();

// Every key, sorted.
std::vector<std::string_view> bundle_keys();

// The stored (compressed) bytes of `key`, for measuring decode cost.
std::optional<std::string_view> bundle_compressed(std::string_view key);

// Bytes of compressed data embedded (each distinct content once).
size_t bundle_stored_bytes();

}  // namespace tg
