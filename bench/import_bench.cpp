// The line parsers of the import, each forced, on the text of the first
// 4,000,000 primes in memory and on that of the last primes below 2^32, all
// of 10 digits (LF and CR LF line ends; whole, in pieces, and from the
// cache), and the whole import of the first file with its proof. Run by
// run_benchmarks.sh.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "primes/prime_stream.h"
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

// The primes above 3,850,000,000: the last 19,946,470 below 2^32, of 10 digits each.
const std::vector<std::uint32_t>& last_primes() {
  static const std::vector<std::uint32_t> list = [] {
    std::vector<std::uint32_t> found;
    PrimeStream stream;
    start_prime_stream(stream, 3850000000u);
    for (std::uint32_t p = next_prime(stream); p != 0; p = next_prime(stream)) found.push_back(p);
    return found;
  }();
  return list;
}

std::string lines_of(const std::vector<std::uint32_t>& values, const char* line_end) {
  std::string text;
  for (std::uint32_t p : values) text += std::to_string(p) + line_end;
  return text;
}

std::string primes_text(const char* line_end) { return lines_of(primes(), line_end); }

// Parses the lines of text after the first (the import reads that one the
// careful way) into out, and fails the run unless they are all taken but the
// last few, which lack the read-ahead.
void take_all(benchmark::State& state, LineParser parser, const std::string& text,
              std::size_t first_line_bytes, std::vector<std::uint32_t>& out) {
  for (auto _ : state) {
    std::uint32_t last = 2;
    LinesTaken taken =
        take_number_lines(parser, text.data() + first_line_bytes, text.size() - first_line_bytes,
                          last, out.data() + 1, out.size() - 1);
    benchmark::DoNotOptimize(taken);
    if (taken.count + 1 + 16 < out.size()) state.SkipWithError("stopped early");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(out.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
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
  take_all(state, parser, text, 1 + std::char_traits<char>::length(line_end), out);
}

// The same on the 10-digit lines of the last primes below 2^32.
void BM_TakeTenDigitLines(benchmark::State& state, LineParser parser, const char* line_end) {
  if (!line_parser_supported(parser)) {
    state.SkipWithError("not supported on this processor");
    return;
  }
  static const std::string lf = lines_of(last_primes(), "\n");
  static const std::string crlf = lines_of(last_primes(), "\r\n");
  const std::string& text = line_end[0] == '\n' ? lf : crlf;
  std::vector<std::uint32_t> out(last_primes().size());
  take_all(state, parser, text, 10 + std::char_traits<char>::length(line_end), out);
}

// The same text a piece of 256 KiB at a time into 65,536 values, as an
// import with bounded buffers parses it; and its first piece over and over,
// read from the cache.
void BM_TakeTenDigitPieces(benchmark::State& state, LineParser parser, bool first_only) {
  if (!line_parser_supported(parser)) {
    state.SkipWithError("not supported on this processor");
    return;
  }
  static const std::string text = lines_of(last_primes(), "\n");
  constexpr std::size_t kPiece = 1 << 18;
  std::vector<std::uint32_t> out(65536);
  std::int64_t bytes = 0;
  for (auto _ : state) {
    std::uint32_t last = 0;
    std::size_t at = 0;
    while (at < (first_only ? kPiece : text.size())) {
      const std::size_t piece = std::min(kPiece, text.size() - at);
      LinesTaken taken =
          take_number_lines(parser, text.data() + at, piece, last, out.data(), out.size());
      benchmark::DoNotOptimize(out.data());
      if (taken.count == 0) break;
      at += taken.bytes;
    }
    bytes += static_cast<std::int64_t>(at);
    if (!first_only && at + 32 < text.size()) state.SkipWithError("stopped early");
  }
  state.SetBytesProcessed(bytes);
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
    ListFiles files;
    PrimeList list;
    Repairs repairs;
    Status status = open_list_files(files);
    std::size_t marks = 0;
    const ImportListener count_marks = [&marks](ImportEvent event) {
      marks += event == ImportEvent::kMark;
    };
    if (status.ok()) status = load_list(files, count_marks, list, repairs, prove_in_parallel);
    benchmark::DoNotOptimize(marks);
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
BENCHMARK_CAPTURE(BM_TakeTenDigitLines, plain_lf, LineParser::kPlain, "\n")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TakeTenDigitLines, avx512_lf, LineParser::kAvx512, "\n")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TakeTenDigitLines, plain_crlf, LineParser::kPlain, "\r\n")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TakeTenDigitLines, avx512_crlf, LineParser::kAvx512, "\r\n")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TakeTenDigitPieces, plain_lf, LineParser::kPlain, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TakeTenDigitPieces, avx512_lf, LineParser::kAvx512, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TakeTenDigitPieces, plain_lf_cached, LineParser::kPlain, true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TakeTenDigitPieces, avx512_lf_cached, LineParser::kAvx512, true)
    ->Unit(benchmark::kMicrosecond);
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
