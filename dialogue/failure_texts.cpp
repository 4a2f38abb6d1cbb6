#include "dialogue/failure_texts.h"

#include "dialogue/damage_texts.h"
#include "dialogue/refusal_texts.h"
#include "store/system_texts.h"

namespace zorvek {

std::string failure_message(const Status& status) {
  if (status.ok()) return {};
  if (!status.message().empty()) return status.message();
  if (status.code() == Code::kDamaged) return damage_text(status.failure());
  if (status.code() == Code::kRefused) return refusal_text(status.failure());
  return failure_text(status);
}

}  // namespace zorvek
