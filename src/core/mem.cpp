// core/mem.cpp -- allocation helpers and the out-of-memory dialogue.
#include "core/mem.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace {

int (*save_hook)(const char *) = nullptr;
std::mutex dialogue_lock;
thread_local bool in_dialogue = false;

// The test hook: allocations counted since it was last set, and the one that is to fail.
std::atomic<long> allocations{0};
std::atomic<long> fail_at{0};
thread_local bool injected = false; // the failure being reported was made up by the hook

// Whether this allocation is the one the test hook makes fail.
bool hook_fails()
{
  long n = allocations.fetch_add(1, std::memory_order_relaxed) + 1;
  long at = fail_at.load(std::memory_order_relaxed);
  if (at <= 0 || n != at)
    return false;
  injected = true;
  return true;
}

// Reads the operator's choice: 1 to go on, 0 for anything else, including the end of input and
// a line that holds no number (the dialogue must never wait on a dead input).
int read_choice()
{
  char line[64];
  if (!std::fgets(line, sizeof line, stdin))
    return 0;
  char *end = nullptr;
  long choice = std::strtol(line, &end, 10);
  if (end == line)
    return 0;
  return choice == 1 ? 1 : 0;
}

[[noreturn]] void save_and_exit()
{
  int saved = 0;
  try {
    saved = save_hook ? save_hook("SAVE.CMD") : 0;
  } catch (...) { // the saver ran short itself: the program still has to stop
    saved = 0;
  }
  if (saved)
    std::fputs("Scene saved in SAVE.CMD; stopping because memory ran out.\n", stderr);
  else
    std::fputs("The scene could not be saved; stopping because memory ran out.\n", stderr);
  std::fflush(stderr);
  std::exit(EXIT_FAILURE);
}

// Runs the dialogue with the given first line. Returns when the operator continues. A failure
// inside the dialogue itself (the saver running short, say) returns at once: asking again from
// within the question could never end.
void dialogue(const char *first_line)
{
  bool made_up = injected;
  injected = false;
  if (in_dialogue)
    return;
  std::lock_guard<std::mutex> guard(dialogue_lock);
  in_dialogue = true;
  std::fputs(first_line, stderr);
  std::fputs("\n0 = Try saveing and exit\n1 = Continue and hope for the best...\n>> ", stderr);
  std::fflush(stderr);
  int choice = made_up ? 1 : read_choice();
  if (choice != 1)
    save_and_exit();
  in_dialogue = false;
}

// The size of a request as the helpers see it: 0 or less gets the message and becomes 1.
size_t checked_size(long size)
{
  if (size <= 0) {
    std::fputs("can't alloc negative or 0 bytes,returning 1\n", stderr);
    return 1;
  }
  return size_t(size);
}

void new_handler()
{
  dialogue("\nUnable to allocate memory.\n");
  throw std::bad_alloc();
}

} // namespace

void mem_stop(long size)
{
  char line[96];
  std::snprintf(line, sizeof line, "\nUnable to allocate %ld bytes of memory.\n", size);
  dialogue(line);
}

void *mem_malloc(long size)
{
  size_t n = checked_size(size);
  void *p = hook_fails() ? nullptr : std::malloc(n);
  if (!p)
    mem_stop(long(n));
  return p;
}

void *mem_calloc(long count, long size)
{
  if (count <= 0 || size <= 0) {
    checked_size(0);
    count = size = 1;
  }
  long bytes = 0;
  if (__builtin_mul_overflow(count, size, &bytes)) {
    mem_stop(LONG_MAX);
    return nullptr;
  }
  void *p = hook_fails() ? nullptr : std::calloc(size_t(count), size_t(size));
  if (!p)
    mem_stop(bytes);
  return p;
}

void *mem_realloc(void *pointer, long size)
{
  size_t n = checked_size(size);
  void *p = hook_fails() ? nullptr : std::realloc(pointer, n);
  if (!p)
    mem_stop(long(n));
  return p;
}

void mem_free(void *pointer)
{
  if (!pointer) {
    std::fputs("Tried free'ing NULL pointer.\n", stderr);
    return;
  }
  std::free(pointer);
}

void mem_set_save_hook(int (*hook)(const char *file))
{
  save_hook = hook;
}

long mem_fail_allocation(long n)
{
  fail_at.store(n > 0 ? n : 0, std::memory_order_relaxed);
  return allocations.exchange(0, std::memory_order_relaxed);
}

void mem_install_new_handler()
{
  std::set_new_handler(new_handler);
}
