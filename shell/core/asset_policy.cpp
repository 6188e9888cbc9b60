#include "asset_policy.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <random>

namespace tg::asset {

namespace {

std::string_view trim(std::string_view s) {
  const auto is_space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
  };
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

std::vector<std::string> split_words(std::string_view s) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' ||
                            s[i] == '\f')) {
      ++i;
    }
    const size_t start = i;
    while (i < s.size() && !(s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' ||
                             s[i] == '\f')) {
      ++i;
    }
    if (i > start) words.emplace_back(s.substr(start, i - start));
  }
  return words;
}

}  // namespace

Policy parse_policy(std::string_view text) {
  Policy policy;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    std::vector<std::string> words = split_words(trim(text.substr(start, end - start)));
    if (!words.empty()) {
      Directive d{words.front(), {words.begin() + 1, words.end()}};
      auto same = std::find_if(policy.begin(), policy.end(),
                               [&](const Directive& x) { return x.name == d.name; });
      if (same != policy.end()) {
        same->sources = std::move(d.sources);
      } else {
        policy.push_back(std::move(d));
      }
    }
    start = end + 1;
  }
  return policy;
}

std::string policy_header(const Policy& policy) {
  std::string out;
  for (const Directive& d : policy) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const std::string& src : d.sources) {
      out += ' ';
      out += src;
    }
  }
  return out;
}

uint64_t os_random_u64() {
  uint64_t value = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&value);
  size_t got = 0;
  while (got < sizeof value) {
    const ssize_t n = getrandom(bytes + got, sizeof value - got, 0);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      // No getrandom (very old kernel): random_device reads the same kernel pool.
      std::random_device device;
      return (static_cast<uint64_t>(device()) << 32) | device();
    }
  }
  return value;
}

std::vector<uint64_t> replace_placeholder(std::string& text, std::string_view placeholder,
                                          const RandomSource& random) {
  std::vector<uint64_t> numbers;
  if (placeholder.empty()) return numbers;
  size_t pos = 0;
  while ((pos = text.find(placeholder, pos)) != std::string::npos) {
    const uint64_t n = random();
    const std::string digits = std::to_string(n);
    text.replace(pos, placeholder.size(), digits);
    pos += digits.size();
    numbers.push_back(n);
  }
  return numbers;
}

void add_script_like_sources(Policy& policy, std::string_view directive,
                             const std::vector<uint64_t>& nonces,
                             const std::vector<std::string>& digests,
                             const std::vector<std::string>& more_digests) {
  if (nonces.empty() && digests.empty() && more_digests.empty()) return;
  auto it = std::find_if(policy.begin(), policy.end(),
                         [&](const Directive& d) { return d.name == directive; });
  if (it == policy.end()) {
    policy.push_back(Directive{std::string(directive), {}});
    it = policy.end() - 1;
  }
  std::vector<std::string>& sources = it->sources;
  if (std::find(sources.begin(), sources.end(), "'self'") == sources.end()) {
    sources.emplace_back("'self'");
  }
  sources.reserve(sources.size() + nonces.size() + digests.size() + more_digests.size());
  for (uint64_t n : nonces) sources.push_back("'nonce-" + std::to_string(n) + "'");
  sources.insert(sources.end(), digests.begin(), digests.end());
  sources.insert(sources.end(), more_digests.begin(), more_digests.end());
}

}  // namespace tg::asset
