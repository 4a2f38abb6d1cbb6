/*
 * Turns the count file's raw bytes into its two numbers in two steps: decode_count_file fills text
 * from bytes, and parse_count_file then reads prime_count and capacity from that text, so it has
 * to run after it. Every rejection goes through count_file_fault as kDamaged with a finding and
 * the entry or numbers at fault. count_file_text gives the form that parse_count_file reads back.
 */
#include "store/count_file.h"

#include "platform/files.h"
#include "store/file_edges.h"
#include "store/list_scanner.h"
#include "store/number_text.h"
#include "store/prime_list.h"

namespace zorvek {
namespace {

// What the count file holds that no run could have left.
Status count_file_fault(Failure failure) {
  return Status::found(Code::kDamaged, std::move(failure));
}

}  // namespace

Status decode_count_file(CountFile& count) {
  std::string_view bytes = count.bytes;
  const TextStart start = text_start(bytes);
  count.encoding = encoding_name(start.encoding);
  count.text.clear();
  if (start.encoding != TextEncoding::kPlain) {
    const bool little = start.encoding == TextEncoding::kUtf16Le;
    // Byte pairs from the end of the mark on; a lone last byte of an odd length is never read.
    for (std::size_t i = start.mark_bytes; i + 1 < bytes.size(); i += 2) {
      const auto low = static_cast<unsigned char>(bytes[little ? i : i + 1]);
      const auto high = static_cast<unsigned char>(bytes[little ? i + 1 : i]);
      // Only ASCII other than NUL passes: in little-endian order the pair "4", 0 gives low '4',
      // high 0 and is kept, while any high byte other than 0 fails.
      if (high != 0 || low >= 0x80 || low == 0) {
        return count_file_fault({.detail = count.encoding, .finding = Finding::kCountInUtf16});
      }
      count.text += static_cast<char>(low);
    }
  } else {
    bytes.remove_prefix(start.mark_bytes);
    // A zero byte in text without a mark points to UTF-16 saved without one.
    if (bytes.find('\0') != std::string_view::npos) {
      return count_file_fault({.finding = Finding::kCountHasZeroBytes});
    }
    count.text = bytes;
  }
  // Any run of Ctrl-Z at the end is cut off the text.
  const std::size_t ctrl_z = ctrl_z_at_end(count.text);
  count.text.resize(count.text.size() - ctrl_z);
  count.ended_in_ctrl_z = ctrl_z > 0;
  return {};
}

Status parse_count_file(CountFile& count) {
  ListScanner scanner;
  open_scanner(scanner, count.text);
  std::uint32_t numbers[2] = {0, 0};
  std::size_t found = 0;
  Entry entry;
  for (bool more = true; more;) {
    if (Status status = next_entry(scanner, entry, more); !status.ok()) return status;
    if (!more) break;
    // A third entry fails at once, so the token reported is the first one too many.
    if (found == 2) {
      return count_file_fault(
          {.finding = Finding::kCountEntryExtra, .token = std::string(entry.text)});
    }
    if (parse_u32(entry.text, numbers[found]) != NumberCheck::kValid) {
      return count_file_fault(
          {.finding = Finding::kCountEntryInvalid, .token = std::string(entry.text)});
    }
    ++found;
  }
  if (found < 2) return count_file_fault({.finding = Finding::kCountTooFewNumbers, .value = found});

  count.prime_count = numbers[0];
  count.capacity = numbers[1];
  // Capacity 0 is tested first, so "0 0" reports kCapacityZero; "5 3" fails below count with value
  // 3 and other 5.
  if (count.capacity == 0) return count_file_fault({.finding = Finding::kCapacityZero});
  if (count.capacity < count.prime_count) {
    return count_file_fault({.finding = Finding::kCapacityBelowCount,
                             .value = count.capacity,
                             .other = count.prime_count});
  }
  if (count.prime_count > kPrimesBelow2To32) {
    return count_file_fault({.finding = Finding::kCountAbovePrimes, .value = count.prime_count});
  }
  return {};
}

std::string count_file_text(std::uint32_t prime_count, std::uint32_t capacity) {
  return std::to_string(prime_count) + std::string(kLineEnd) + std::to_string(capacity);
}

}  // namespace zorvek
