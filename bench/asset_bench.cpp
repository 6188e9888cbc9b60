// Serving a start-page file through the asset handler's core versus a bare
// Brotli decode of the same stored record; prints the ratio per file against
// its goal (1.1). The decode is the floor: the handler decompresses anew on
// every request.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bundle/bundle.h"
#include "shell/core/asset_response.h"
#include "shell/core/config.h"

namespace {

const std::vector<std::string> kStartPageFiles = {
    "/index.html", "/app.js",        "/app.css",           "/chart.min.js",       "/config.js",
    "/sw-init.js", "/manifest.json", "/icons/icon-64.png", "/icons/icon-192.png", "/icons/icon-512.png"};

// One server for the whole run, as in the shell.
const tg::asset::AssetServer& server() {
  static const tg::asset::AssetServer s({tg::bundle_get, tg::bundle_script_digests, tg::bundle_page_digests},
                                        tg::config::kOrigin, tg::config::kShellPolicy);
  return s;
}

void BM_Serve(benchmark::State& state, const std::string& key) {
  const std::string uri = std::string(tg::config::kOrigin) + key;
  for (auto _ : state) {
    tg::asset::AssetResponse r = server().serve(uri);
    benchmark::DoNotOptimize(r.body.data());
  }
  state.SetBytesProcessed(
      static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(tg::bundle_get(key)->size()));
}

void BM_Decode(benchmark::State& state, const std::string& key) {
  const std::string_view stored = *tg::bundle_compressed(key);
  const size_t size = tg::bundle_get(key)->size();
  for (auto _ : state) {
    std::string out(size, '\0');
    size_t out_size = out.size();
    BrotliDecoderDecompress(stored.size(), reinterpret_cast<const uint8_t*>(stored.data()), &out_size,
                            reinterpret_cast<uint8_t*>(out.data()));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

// Keeps each run's CPU time per iteration so the ratios can be printed at the end
// (CPU time, because wall time swings with other load on a shared machine).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        times_[run.benchmark_name()] = run.GetAdjustedCPUTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    std::printf("\n%-22s %10s %12s %12s %8s\n", "file", "bytes", "serve cpu", "decode cpu", "ratio");
    for (const std::string& key : kStartPageFiles) {
      const auto serve = times_.find("serve" + key);
      const auto decode = times_.find("decode" + key);
      if (serve == times_.end() || decode == times_.end()) continue;
      std::printf("%-22s %10zu %10.1fus %10.1fus %8.2f\n", key.c_str(), tg::bundle_get(key)->size(),
                  serve->second, decode->second, serve->second / decode->second);
    }
    std::printf("\nbundle: %zu keys, %zu bytes stored\n", tg::bundle_size(), tg::bundle_stored_bytes());
  }

 private:
  std::map<std::string, double> times_;  // CPU microseconds per iteration
};

}  // namespace

int main(int argc, char** argv) {
  for (const std::string& key : kStartPageFiles) {
    if (!tg::bundle_get(key)) continue;
    benchmark::RegisterBenchmark(("serve" + key).c_str(), BM_Serve, key)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("decode" + key).c_str(), BM_Decode, key)->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
