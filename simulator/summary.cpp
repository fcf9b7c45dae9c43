/*
 * Turns the counts of a battle into scores, losses, places and readable text. summarize_results
 * does the computing: it sets W, has results_score evaluate the formula per survivor count, sorts
 * the places if asked and puts the registers back. results_text then formats that summary without
 * evaluating anything. Scores and losses stay indexed by warrior number and order alone maps
 * places to them, so results_text must be given the same entries in the same sequence.
 */
#include "simulator/summary.h"

#include "assembler/eval.h"

namespace {

// Signed overflow is undefined in C++, so the sum is taken unsigned and wraps: 2147483647 + 1
// gives -2147483648.
int32_t wrapping_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

bool formula_points(const std::string& formula, int32_t count, std::vector<int32_t>* points) {
  points->clear();
  Registers registers;
  set_register(registers, 'W', count);
  for (int32_t survivors = 1; survivors <= count; ++survivors) {
    set_register(registers, 'S', survivors);
    int32_t value = 0;
    if (eval_expression(registers, formula.c_str(), &value) < 0) return false;
    points->push_back(value);
  }
  return true;
}

int64_t results_score(const int32_t* counts, int32_t count, const std::string& formula,
                      Registers& registers) {
  // A warrior survives at most once per round, so the counts add up to at most
  // 2^31 rounds of at most 2^31 points: the sum cannot leave 64 bits.
  int64_t score = 0;
  for (int32_t survivors = 1; survivors <= count; ++survivors) {
    set_register(registers, 'S', survivors);
    int32_t points = 0;
    if (eval_expression(registers, formula.c_str(), &points) < 0) return INT32_MIN;
    // Widened before the multiplication, which would otherwise overflow in 32 bits.
    score += int64_t{counts[survivors - 1]} * points;
  }
  return score;
}

int32_t results_losses(const int32_t* counts, int32_t count) {
  int32_t losses = 0;
  // With 3 warriors this adds entries 3 and 4; with 1 warrior the range 1 .. 0 is empty and the
  // losses are 0.
  for (int32_t k = count; k <= 2 * count - 2; ++k) losses = wrapping_add(losses, counts[k]);
  return losses;
}

void sort_by_score(int* order, const int64_t* scores, int32_t count) {
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (int32_t k = 0; k + 1 < count; ++k) {
      // The strict comparison keeps ties in order and lets the loop end; swapping equals would
      // never settle. Scores 3, 7, 7 turn order 0 1 2 into 1 2 0.
      if (scores[order[k]] < scores[order[k + 1]]) {
        const int left = order[k];
        order[k] = order[k + 1];
        order[k + 1] = left;
        swapped = true;
      }
    }
  }
}

ResultsSummary summarize_results(const std::vector<ResultsEntry>& entries,
                                 const std::string& formula, bool sorted, Registers& registers) {
  ResultsSummary summary;
  const Registers saved = registers;
  // The summary's arrays hold MAX_WARRIORS, so further entries are ignored.
  const int count = static_cast<int>(entries.size() < MAX_WARRIORS ? entries.size() : MAX_WARRIORS);
  summary.count = count;
  set_register(registers, 'W', count);
  for (int i = 0; i < count; ++i) {
    summary.order[i] = i;
    summary.scores[i] =
        results_score(entries[static_cast<size_t>(i)].counts, count, formula, registers);
  }
  if (sorted) sort_by_score(summary.order, summary.scores, count);
  for (int i = 0; i < count; ++i)
    summary.losses[i] = results_losses(entries[static_cast<size_t>(i)].counts, count);
  registers = saved;
  return summary;
}

std::string results_text(const ResultsSummary& summary, const std::vector<ResultsEntry>& entries) {
  const int count = summary.count;
  std::string text;
  for (int k = 0; k < count; ++k) {
    const int number = summary.order[k];
    const ResultsEntry& entry = entries[static_cast<size_t>(number)];
    text.append(entry.name).append(" by ").append(entry.author).append(" scores ");
    text.append(std::to_string(summary.scores[number])).append("\n");
    if (count <= 2) continue;
    text += "  Results:";
    for (int j = 0; j < count; ++j) text.append(" ").append(std::to_string(entry.counts[j]));
    text.append(" ").append(std::to_string(summary.losses[number])).append("\n");
  }
  if (count == 2) {
    const int32_t* first = entries[static_cast<size_t>(summary.order[0])].counts;
    // In a battle of two, entry 0 is survived alone, entry 2 died and entry 1 both alive: won,
    // lost, tied.
    text.append("Results: ").append(std::to_string(first[0])).append(" ");
    text.append(std::to_string(first[2])).append(" ").append(std::to_string(first[1])).append("\n");
  }
  return text;
}
