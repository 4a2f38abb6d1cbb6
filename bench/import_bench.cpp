// The line parsers of the import, each forced, on the text of the first
// 4,000,000 primes in memory (LF and CR LF line ends), and the whole import
// of that file with its proof. Run by run_benchmarks.sh.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "store/list_files.h"
#include "store/list_loading.h"
#include "store/number_lines.h"

namespace zorvek {
namespace {

constexpr std::uint32_t kPrimes = 4000000;

// The first kPrimes primes, by a sieve.
const std::vector<std::uint32_t>& primes() {
  static const std::vector<std::uint32_t> list = [] {
    const std::uint32_t limit = 67867968;  // just above the 4,000,000th prime
    std::vector<bool> composite(limit, false);
    std::vector<std::uint32_t> found;
    for (std::uint64_t n = 2; n < limit && found.size() < kPrimes; ++n) {
      if (composite[n]) continue;
      found.push_back(static_cast<std::uint32_t>(n));
      for (std::uint64_t m = n * n; m < limit; m += n) composite[m] = true;
    }
    return found;
  }();
  return list;
}

std::string primes_text(const char* line_end) {
  std::string text;
  for (std::uint32_t p : primes()) text += std::to_string(p) + line_end;
  return text;
}

void BM_TakeLines(benchmark::State& state, LineParser parser, const char* line_end) {
  if (!line_parser_supported(parser)) {
    state.SkipWithError("not supported on this processor");
    return;
  }
  static const std::string lf = primes_text("\n");
  static const std::string crlf = primes_text("\r\n");
  const std::string& text = line_end[0] == '\n' ? lf : crlf;
  std::vector<std::uint32_t> out(kPrimes);
  for (auto _ : state) {
    // Skips the first line: the import reads it the careful way.
    std::uint32_t last = 2;
    std::size_t start = 1 + std::char_traits<char>::length(line_end);
    LinesTaken taken = take_number_lines(parser, text.data() + start, text.size() - start, last,
                                         out.data() + 1, kPrimes - 1);
    benchmark::DoNotOptimize(taken);
    if (taken.count + 1 + 16 < kPrimes) state.SkipWithError("stopped early");
  }
  state.SetItemsProcessed(state.iterations() * kPrimes);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_ImportPrimes(benchmark::State& state, LineParser parser, bool prove_in_parallel) {
  if (!line_parser_supported(parser)) {
    state.SkipWithError("not supported on this processor");
    return;
  }
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::path scratch = std::filesystem::temp_directory_path() / "zorvek-import-bench";
  std::filesystem::create_directories(scratch);
  std::filesystem::current_path(scratch);
  {
    std::FILE* file = std::fopen("primzahlen.dat", "wb");
    std::string text = primes_text("\n");
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    file = std::fopen("config.dat", "wb");
    std::fputs("4000000\n4000000", file);
    std::fclose(file);
  }
  use_line_parser(parser);
  for (auto _ : state) {
    std::ostringstream console;
    ListFiles files;
    PrimeList list;
    std::vector<std::string> notices;
    bool repaired = false;
    Status status = open_list_files(files);
    if (status.ok()) status = load_list(files, console, list, notices, repaired, prove_in_parallel);
    if (list.prime_count != kPrimes) state.SkipWithError("import failed");
  }
  use_line_parser(fastest_line_parser());
  state.SetItemsProcessed(state.iterations() * kPrimes);
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(scratch);
}

BENCHMARK_CAPTURE(BM_TakeLines, plain_lf, LineParser::kPlain, "\n")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TakeLines, avx512_lf, LineParser::kAvx512, "\n")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TakeLines, plain_crlf, LineParser::kPlain, "\r\n")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TakeLines, avx512_crlf, LineParser::kAvx512, "\r\n")
    ->Unit(benchmark::kMillisecond);
// The whole import, every entry proven: while reading on a second thread, or after it.
BENCHMARK_CAPTURE(BM_ImportPrimes, plain, LineParser::kPlain, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ImportPrimes, avx512, LineParser::kAvx512, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ImportPrimes, avx512_proof_after, LineParser::kAvx512, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace zorvek

BENCHMARK_MAIN();
