#pragma once

#include <atomic>
#include <cassert>
#include <cstddef>
#include <initializer_list>

namespace zorvek {

// What the processor offers beyond its plain instructions: the one place
// every dispatcher asks before it chooses a kernel. Found once; a processor
// other than x86-64 has none of these.
enum class Feature {
  kPopcnt,
  kAvx2,
  kAvx512F,
  kAvx512Bw,
  kAvx512Vl,
  kAvx512Vbmi,
  kAvx512Vbmi2,
};

// Whether this processor has every one of features.
bool processor_has(std::initializer_list<Feature> features);

// A path of one kind (a kernel, a parser) and the features it needs.
template <typename Path>
struct PathNeeds {
  Path path;
  std::initializer_list<Feature> features;
};

// The choice among the paths of one kind (the block kernels, the sieve's
// kernels, the line parsers): the fastest one the processor has, unless
// another that it has is forced with use (tests, benchmarks).
template <typename Path>
class PathChoice {
 public:
  // paths: fastest first, each with what it needs; the last needs nothing.
  explicit PathChoice(std::initializer_list<PathNeeds<Path>> paths) {
    for (const PathNeeds<Path>& needs : paths) {
      assert(count_ < kMost);
      const bool has = processor_has(needs.features);
      paths_[count_++] = {needs.path, has};
      if (has && !found_) {
        fastest_ = needs.path;
        found_ = true;
      }
    }
    assert(found_);
    active_.store(fastest_, std::memory_order_relaxed);
  }

  // Whether the processor has what path needs.
  bool supported(Path path) const {
    for (std::size_t i = 0; i < count_; ++i) {
      if (paths_[i].path == path) return paths_[i].has;
    }
    return false;
  }
  Path fastest() const { return fastest_; }
  Path active() const { return active_.load(std::memory_order_relaxed); }

  // Requires: supported(path).
  void use(Path path) {
    assert(supported(path));
    active_.store(path, std::memory_order_relaxed);
  }

 private:
  static constexpr std::size_t kMost = 8;
  struct Known {
    Path path{};
    bool has = false;
  };
  Known paths_[kMost];
  std::size_t count_ = 0;
  Path fastest_{};
  bool found_ = false;
  std::atomic<Path> active_;
};

}  // namespace zorvek
