/*
 * Plays the requested pairs on worker threads while the calling thread alone stores the counts,
 * saves the results file and shows progress. Workers draw pair numbers from a shared atomic
 * counter and pass each outcome through the mailbox, whose mutex guards both the queue and the
 * number of workers left. A failed pair, a failed save or a stop request keeps workers from taking
 * further pairs; the calling thread still collects what arrives, joins the threads and writes any
 * unsaved pairs before it returns.
 */
#include "hill/runner.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct Finished {
  size_t index = 0;  // into to_play
  PairCounts counts;
  bool ok = false;
  std::string error;
};

// What the workers hand to the main thread.
struct Mailbox {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Finished> finished;
  int workers_left = 0;
};

std::string clock_text(double seconds) {
  // Rounds to the nearest second: 59.6 gives "1:00" and 3725 gives "1:02:05".
  const long total = static_cast<long>(seconds + 0.5);
  char text[32];
  if (total >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  return text;
}

}  // namespace

bool run_pairs(const RunRequest& request, PairPlayer& player, HillResults* results,
               std::string* error) {
  const size_t total = request.to_play.size();
  // No more threads than pairs, but at least one even for an empty list.
  const int threads =
      static_cast<int>(std::min<size_t>(static_cast<size_t>(std::max(request.threads, 1)),
                                        std::max<size_t>(total, 1)));
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  Mailbox mailbox;
  mailbox.workers_left = threads;

  auto stopping = [&] {
    return failed.load() || (request.stop != nullptr && request.stop->load());
  };
  auto work = [&] {
    for (;;) {
      if (stopping()) break;
      // fetch_add hands each index to exactly one worker.
      const size_t index = next.fetch_add(1);
      if (index >= total) break;
      const Pairing& pair = request.to_play[index];
      const Entrant& first = request.all[pair.first];
      const Entrant& second = request.all[pair.second];
      Finished done;
      done.index = index;
      done.ok = player.play(first, second,
                            pair_position_text(*request.settings, first.hash, second.hash),
                            &done.counts, &done.error);
      if (!done.ok) failed.store(true);
      std::lock_guard<std::mutex> lock(mailbox.mutex);
      mailbox.finished.push_back(std::move(done));
      mailbox.changed.notify_one();
    }
    std::lock_guard<std::mutex> lock(mailbox.mutex);
    // Done after the worker's last push and under the same mutex, so a count of zero means that
    // every outcome is already in the queue.
    --mailbox.workers_left;
    mailbox.changed.notify_one();
  };
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) workers.emplace_back(work);

  const Clock::time_point start = Clock::now();
  Clock::time_point last_write = start;
  // Zero until the first save, so the first results are written at once. After a save that took 2
  // seconds, the next waits at least 20.
  Clock::duration write_cost{};
  Clock::time_point last_progress = start;
  size_t done_count = 0;
  bool dirty = false;
  bool ok = true;
  auto write_now = [&]() {
    if (request.results_file == nullptr || !dirty) return true;
    const Clock::time_point begin = Clock::now();
    std::string write_error;
    if (!request.results_file->save(format_results(*results), &write_error)) {
      // Only the first error is reported; later ones do not replace it.
      if (ok) *error = write_error;
      ok = false;
      failed.store(true);
      return false;
    }
    last_write = Clock::now();
    write_cost = last_write - begin;
    dirty = false;
    return true;
  };
  auto show_progress = [&](bool force) {
    if (!request.progress) return;
    const Clock::time_point now = Clock::now();
    if (!force && now - last_progress < std::chrono::milliseconds(200)) return;
    last_progress = now;
    const double elapsed = std::chrono::duration<double>(now - start).count();
    const long long rounds_done = static_cast<long long>(done_count) * request.settings->rounds;
    const long long rounds_total = static_cast<long long>(total) * request.settings->rounds;
    std::string left = "--:--";
    // With 10 of 40 pairs done after 30 seconds, 3 seconds a pair for the other 30 gives "1:30".
    if (done_count > 0)
      left = clock_text(elapsed / static_cast<double>(done_count) *
                        static_cast<double>(total - done_count));
    std::fprintf(stderr, "\r%zu/%zu pairs, %lld/%lld rounds, %s left  ", done_count, total,
                 rounds_done, rounds_total, left.c_str());
    std::fflush(stderr);
  };

  show_progress(true);
  std::unique_lock<std::mutex> lock(mailbox.mutex);
  for (;;) {
    // Setting the stop flag notifies nobody, so the timeout bounds how late it is noticed; it also
    // keeps the progress line moving during long pairs.
    mailbox.changed.wait_for(lock, std::chrono::milliseconds(200), [&] {
      return !mailbox.finished.empty() || mailbox.workers_left == 0 ||
             (request.stop != nullptr && request.stop->load());
    });
    std::deque<Finished> arrived;
    arrived.swap(mailbox.finished);
    // Read under the same lock as the swap. Read after the unlock, it could be true while a last
    // outcome still sat in the queue.
    const bool all_done = mailbox.workers_left == 0;
    lock.unlock();

    for (Finished& done : arrived) {
      if (!done.ok) {
        // A pair cut off by the stop request is simply not finished.
        if (request.stop != nullptr && request.stop->load()) continue;
        if (ok) *error = done.error;
        ok = false;
        continue;
      }
      const Pairing& pair = request.to_play[done.index];
      results->pairs[{request.all[pair.first].hash, request.all[pair.second].hash}] = done.counts;
      ++done_count;
      dirty = true;
    }
    // Writing costs at most about a tenth of the time between writes.
    if (dirty && Clock::now() - last_write >= write_cost * 10) write_now();
    show_progress(false);
    if (all_done) break;
    lock.lock();
  }
  for (std::thread& worker : workers) worker.join();
  write_now();
  if (request.progress) {
    show_progress(true);
    std::fputs("\n", stderr);
  }
  // A stop that comes after the last pair has finished is not a failure, and an earlier error
  // keeps its own message.
  if (request.stop != nullptr && request.stop->load() && ok && done_count < total) {
    *error = "Stopped: " + std::to_string(done_count) + " of " + std::to_string(total) +
             " pairs finished";
    return false;
  }
  return ok;
}
