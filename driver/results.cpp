/*
 * Turns the result counts in contenders into scores, places and printed results. The warriors are
 * packed into entries, the summary code ranks them under the settings' formula and sort flag, and
 * the print functions read the summary. Scores and losses are indexed by warrior number, while
 * order maps a place to a warrior number. The forms without a summary make one from the counts as
 * they stand at the call.
 */
#include "driver/results.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "assembler/eval.h"
#include "display/display.h"
#include "core/records.h"
#include "driver/run.h"
#include "simulator/summary.h"

namespace {

// The run's warriors as the results summary reads them.
std::vector<ResultsEntry> run_entries() {
  std::vector<ResultsEntry> entries;
  // Entry i is warrior i, so the numbers in a summary's order also index programs and contenders.
  for (int i = 0; i < settings.warrior_count; ++i)
    entries.push_back({programs[i].name, programs[i].author, contenders[i].results.data()});
  return entries;
}

// Formatted text to stream, or to the display's current panel when stream is null.
[[gnu::format(printf, 2, 3)]] void emit(std::FILE* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (stream != nullptr) {
    std::vfprintf(stream, format, args);
    va_end(args);
    return;
  }
  // Measuring uses up an argument list, so it runs on a copy and args stays fresh for the real
  // formatting.
  va_list sizing;
  va_copy(sizing, args);
  int length = std::vsnprintf(nullptr, 0, format, sizing);
  va_end(sizing);
  // Empty text and a formatting error (negative length) both write nothing.
  if (length > 0) {
    // The extra byte takes the terminating NUL: " 12" has length 3, is formatted into 4 bytes and
    // cut back to 3.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(length));
    sdl_write_text(text.c_str());
  }
  va_end(args);
}

}  // namespace

int64_t warrior_score(int i) {
  return results_score(contenders[i].results.data(), settings.warrior_count, settings.score_formula,
                       run_registers);
}

int32_t warrior_losses(int i) {
  return results_losses(contenders[i].results.data(), settings.warrior_count);
}

void sort_by_score(int* order, const int64_t* scores) {
  sort_by_score(order, scores, settings.warrior_count);
}

void warriors_by_place(int* order, int64_t* scores) {
  int count = settings.warrior_count;
  for (int i = 0; i < count; ++i) {
    order[i] = i;
    scores[i] = warrior_score(i);
  }
  // Only order is rearranged: scores 3, 9, 5 give order 1, 2, 0, and scores[0] remains 3.
  if (settings.sort_results) sort_by_score(order, scores);
}

ResultsSummary summarize_results() {
  return summarize_results(run_entries(), settings.score_formula, settings.sort_results,
                           run_registers);
}

void print_results(const ResultsSummary& summary, std::FILE* stream) {
  if (stream != nullptr) {
    std::fputs(results_text(summary, run_entries()).c_str(), stream);
    return;
  }
  const int count = summary.count;
  for (int k = 0; k < count; ++k) {
    const int number = summary.order[k];
    const Program& program = programs[number];
    const Contender& contender = contenders[number];
    emit(stream, "%s by %s scores %lld\n", program.name.c_str(), program.author.c_str(),
         static_cast<long long>(summary.scores[number]));
    // With two warriors a single line after the loop serves both; a lone warrior gets no counts.
    if (count <= 2) continue;
    emit(stream, "  Results:");
    for (int j = 0; j < count; ++j) emit(stream, " %d", contender.results[static_cast<size_t>(j)]);
    // The panel is narrow: there the losses stand on a line of their own.
    if (stream == nullptr) emit(stream, "\n");
    emit(stream, " %d\n", summary.losses[number]);
  }
  // The counts are those of the warrior in first place, with the last two swapped: 60, 10, 30
  // prints as "Results: 60 30 10".
  if (count == 2) {
    const Contender& first = contenders[summary.order[0]];
    emit(stream, "Results: %d %d %d\n", first.results[0], first.results[2], first.results[1]);
  }
}

void print_results(std::FILE* stream) { print_results(summarize_results(), stream); }

void print_koth_results(const ResultsSummary& summary) {
  const int count = summary.count;
  set_register(run_registers, 'W', count);  // left set, as the KotH format always has
  if (count == 2) {
    std::printf("%d %d\n%d %d\n", contenders[0].results[0], contenders[0].results[1],
                contenders[1].results[0], contenders[1].results[1]);
    return;
  }
  // Rows follow table order, whatever the sort setting; with three warriors each row has five
  // numbers: score, three counts, losses.
  for (int i = 0; i < count; ++i) {
    std::printf("%lld ", static_cast<long long>(summary.scores[i]));
    for (int j = 0; j < count; ++j) std::printf("%d ", contenders[i].results[static_cast<size_t>(j)]);
    std::printf("%d\n", summary.losses[i]);
  }
}

void print_koth_results() { print_koth_results(summarize_results()); }
