#include "driver/results.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "assembler/eval.h"
#include "display/display.h"
#include "core/records.h"
#include "driver/run.h"

namespace {

int32_t wrapping_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t register_value(const char* letter) {
  int32_t value = 0;
  eval_expression(run_registers, letter, &value);
  return value;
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
  va_list sizing;
  va_copy(sizing, args);
  int length = std::vsnprintf(nullptr, 0, format, sizing);
  va_end(sizing);
  if (length > 0) {
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(length));
    sdl_write_text(text.c_str());
  }
  va_end(args);
}

}  // namespace

int64_t warrior_score(int i) {
  const std::string& formula = settings.score_formula;
  // A warrior survives at most once per round, so the counts add up to at most
  // 2^31 rounds of at most 2^31 points: the sum cannot leave 64 bits.
  int64_t score = 0;
  for (int survivors = 1; survivors <= settings.warrior_count; ++survivors) {
    set_register(run_registers, 'S', survivors);
    int32_t points = 0;
    if (eval_expression(run_registers, formula.c_str(), &points) < 0) return INT32_MIN;
    score += int64_t{warriors[i].results[survivors - 1]} * points;
  }
  return score;
}

int32_t warrior_losses(int i) {
  int count = settings.warrior_count;
  int32_t losses = 0;
  for (int k = count; k <= 2 * count - 2; ++k) losses = wrapping_add(losses, warriors[i].results[k]);
  return losses;
}

void sort_by_score(int* order, const int64_t* scores) {
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (int k = 0; k + 1 < settings.warrior_count; ++k) {
      if (scores[order[k]] < scores[order[k + 1]]) {
        int left = order[k];
        order[k] = order[k + 1];
        order[k + 1] = left;
        swapped = true;
      }
    }
  }
}

void warriors_by_place(int* order, int64_t* scores) {
  int count = settings.warrior_count;
  for (int i = 0; i < count; ++i) {
    order[i] = i;
    scores[i] = warrior_score(i);
  }
  if (settings.sort_results) sort_by_score(order, scores);
}

ResultsSummary summarize_results() {
  ResultsSummary summary;
  const int32_t saved_w = register_value("W");
  const int32_t saved_s = register_value("S");
  summary.count = settings.warrior_count;
  set_register(run_registers, 'W', summary.count);
  warriors_by_place(summary.order, summary.scores);
  for (int i = 0; i < summary.count; ++i) summary.losses[i] = warrior_losses(i);
  set_register(run_registers, 'W', saved_w);
  set_register(run_registers, 'S', saved_s);
  return summary;
}

void print_results(const ResultsSummary& summary, std::FILE* stream) {
  const int count = summary.count;
  for (int k = 0; k < count; ++k) {
    const int number = summary.order[k];
    const Warrior& warrior = warriors[number];
    emit(stream, "%s by %s scores %lld\n", warrior.name.c_str(), warrior.author.c_str(),
         static_cast<long long>(summary.scores[number]));
    if (count <= 2) continue;
    emit(stream, "  Results:");
    for (int j = 0; j < count; ++j) emit(stream, " %d", warrior.results[static_cast<size_t>(j)]);
    // The panel is narrow: there the losses stand on a line of their own.
    if (stream == nullptr) emit(stream, "\n");
    emit(stream, " %d\n", summary.losses[number]);
  }
  if (count == 2) {
    const Warrior& first = warriors[summary.order[0]];
    emit(stream, "Results: %d %d %d\n", first.results[0], first.results[2], first.results[1]);
  }
}

void print_results(std::FILE* stream) { print_results(summarize_results(), stream); }

void print_koth_results(const ResultsSummary& summary) {
  const int count = summary.count;
  set_register(run_registers, 'W', count);  // left set, as the KotH format always has
  if (count == 2) {
    std::printf("%d %d\n%d %d\n", warriors[0].results[0], warriors[0].results[1],
                warriors[1].results[0], warriors[1].results[1]);
    return;
  }
  for (int i = 0; i < count; ++i) {
    std::printf("%lld ", static_cast<long long>(summary.scores[i]));
    for (int j = 0; j < count; ++j) std::printf("%d ", warriors[i].results[static_cast<size_t>(j)]);
    std::printf("%d\n", summary.losses[i]);
  }
}

void print_koth_results() { print_koth_results(summarize_results()); }
