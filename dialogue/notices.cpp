/*
 * Turns the Repairs record from loading into the lines the user reads as notices, plus the line
 * for a removed scratch file. Each Repairs field adds at most one line. A rewritten encoding and a
 * Ctrl-Z on the count file are one choice. How the count was set, or the primes file cut, is
 * another, in which the bytes cut join the first three notices as a tail.
 */
#include "dialogue/notices.h"

#include "store/file_names.h"

namespace zorvek {

std::vector<std::string> repair_notices(const Repairs& repairs, const PrimeList& list) {
  std::vector<std::string> notices;
  if (repairs.primes_ctrl_z) {
    notices.push_back(std::string("Strg-Z (0x1A) am Ende von ") + kPrimesFile + " entfernt");
  }
  // A rewritten encoding hides a Ctrl-Z on the count file, so only one of the two is told.
  if (repairs.count_encoding != nullptr) {
    notices.push_back(std::string(kCountFile) + " war in " + repairs.count_encoding +
                      " gespeichert und wurde als einfacher Text neu geschrieben");
  } else if (repairs.count_ctrl_z) {
    notices.push_back(std::string("Strg-Z (0x1A) am Ende von ") + kCountFile + " entfernt");
  }
  // Empty when nothing was cut; otherwise, for 7 bytes, "; 7 Bytes am Ende von " plus the primes
  // file's name and " abgeschnitten".
  const std::string cut_text = repairs.cut_bytes == 0
                                   ? std::string()
                                   : "; " + std::to_string(repairs.cut_bytes) +
                                         " Bytes am Ende von " + kPrimesFile + " abgeschnitten";
  const std::string counted = std::to_string(list.prime_count);
  // Only the first case that holds is told, so a rebuilt count file never also reports adopted
  // primes or a stale cut.
  if (repairs.count_rebuilt) {
    notices.push_back(std::string(kCountFile) + " fehlte und wurde aus " + kPrimesFile +
                      " neu aufgebaut: " + counted + " Primzahlen, Kapazitaet " +
                      std::to_string(list.capacity) + cut_text);
  } else if (repairs.count_named > 0) {
    notices.push_back(std::string(kCountFile) + " nannte " + std::to_string(repairs.count_named) +
                      " Primzahlen, " + kPrimesFile + " enthaelt nur " + counted +
                      "; es geht mit " + counted + " weiter" + cut_text);
  } else if (repairs.adopted > 0) {
    notices.push_back(std::to_string(repairs.adopted) +
                      " Primzahlen eines abgebrochenen Laufs aus " + kPrimesFile + " uebernommen" +
                      cut_text);
  } else if (repairs.cut_stale) {
    // More than a line cut short, after the whole counted list: what a power cut leaves.
    notices.push_back(std::to_string(repairs.cut_bytes) + " Bytes am Ende von " + kPrimesFile +
                      " abgeschnitten, die nicht die naechsten Primzahlen waren (Reste eines "
                      "abgebrochenen Laufs oder eines Stromausfalls)");
  } else if (repairs.cut_bytes > 0) {
    // Only the start of a line, or stray bytes, and no prime to adopt.
    notices.push_back(std::to_string(repairs.cut_bytes) + " Bytes am Ende von " + kPrimesFile +
                      " abgeschnitten, die keine ganze Zeile waren");
  }
  // Told apart from the chain above and always last, whatever else was repaired.
  if (repairs.beyond > 0) {
    notices.push_back(std::to_string(repairs.beyond) + " weitere Primzahlen in " + kPrimesFile +
                      " liegen ueber der Kapazitaet " + std::to_string(list.capacity) +
                      " und bleiben ungezaehlt; fuer mehr die Kapazitaet (zweite Zahl in " +
                      kCountFile + ") erhoehen");
  }
  return notices;
}

// Not part of repair_notices: the caller appends this after the repair notices, once per removed
// file.
std::string scratch_file_notice(const std::string& name) {
  return name + ", die Hilfsdatei eines abgebrochenen Laufs, wurde entfernt";
}

}  // namespace zorvek
