// core/mem.h -- allocation helpers with the operator's out-of-memory dialogue.
#ifndef CORE_MEM_H
#define CORE_MEM_H

// Every allocation of the model goes through these helpers. When memory is exhausted the
// operator is asked on standard error (answer read from standard input) whether to go on with a
// failed allocation or to save the scene into "SAVE.CMD" and stop.

// Returns a block of size bytes (size 0 or less: a message, then a 1-byte block). On failure
// runs mem_stop; when the operator chooses to continue the result is null.
void *mem_malloc(long size);

// As mem_malloc for count elements of size bytes each, zeroed. A count or size of 0 or less
// gives one 1-byte element after the same message; a product too large to represent counts as a
// failure.
void *mem_calloc(long count, long size);

// Resizes pointer (null allocates) to size bytes, as mem_malloc for the size. On a failure that
// the operator continues, the old block is left untouched and null is returned.
void *mem_realloc(void *pointer, long size);

// Frees pointer; a null pointer is reported and ignored.
void mem_free(void *pointer);

// The out-of-memory dialogue for a failed request of size bytes. Returns only when the operator
// answers 1. Any other answer, an unreadable answer or the end of standard input saves the scene
// through the save hook and ends the program with a failure status.
void mem_stop(long size);

// Registers the scene saver that mem_stop calls with the file name "SAVE.CMD"; it returns
// non-zero when the scene was written. Null removes it.
void mem_set_save_hook(int (*hook)(const char *file));

// Test hook, for tests only: from now on the n-th allocation through mem_malloc, mem_calloc or
// mem_realloc (1 = the next) fails as if the system had refused it, and the out-of-memory
// dialogue that follows is answered "continue" without reading standard input. n 0 or less
// turns the hook off. Returns how many allocations were made since the previous call, so a
// test can first count what a run needs and then fail each of them in turn.
long mem_fail_allocation(long n);

// Makes C++ allocations (new, containers) take the same dialogue: called once at start-up by
// the programs. When the operator continues, the failing new throws std::bad_alloc.
void mem_install_new_handler();

#endif
