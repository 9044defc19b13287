// core/children.h -- the processes this program started (sound player, map editors, pipes),
// so that quitting ends them and nothing else.
#ifndef CORE_CHILDREN_H
#define CORE_CHILDREN_H

#include <sys/types.h>

// Remembers a started process. Returns 0 when the table is full (the process is then not
// ended by children_end_all).
int children_add(pid_t pid);
// Forgets a process that has ended or been waited for.
void children_remove(pid_t pid);
// Ends every remembered process: a terminate signal, a short wait, then a kill signal for
// those still running. Does not touch the process group the program itself belongs to.
void children_end_all();

#endif
