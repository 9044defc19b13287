// app/app.h -- the two start-ups: the interactive program tavix and the one-shot runner
// Quillet, the input hook that hands time to the graphics between command lines, the
// program's own menu commands and the registration of every command.
#ifndef APP_APP_H
#define APP_APP_H

#include <cstdio>

struct Object;

// ---- start-ups (app/app_startup.cpp) -------------------------------------------------------

extern char ProgName[256];
extern int gmode; // ' ' window, 'f' full screen, 'p' 768x576, 'n' none, 'b' off-screen
extern const char Usage[];

// Opens the interpreter for tavix: prompt, TAVIX_HOME, the input hook, the program menu's
// prefix lengths and every command.
void init_zel();
void sig_trap(int signal);
void fnc_set_signal();

// ---- input hook (app/app_input.cpp) --------------------------------------------------------

extern int fflag; // the stream being run is a terminal
extern FILE *fp;  // the stream being run (start-up file, script or standard input)
extern int bufp;  // characters typed so far into the pending line

// The interpreter's input hook: one line of the stream being run into buffer (returns 1),
// 0 at its end. An interrupt gives an empty line.
int interp_file(char *buffer, int room, int depth, int prompt_depth);

// ---- program menu (app/app_menu.cpp) -------------------------------------------------------

extern char buffer0[2048];
extern const char *const cmd[5];
extern const char *const shelp[5];
extern int lengths[5];

// Runs one stream to its end through the interpreter and the program menu.
void do_file(FILE *stream, Object *objects, Object *scratch, int interactive);
// Runs program menu command index (0 rsize, 1 video, 2 pal, 3 dot, 4 cross) on its joined
// argument text. Returns 1 on success, 0 after a message.
int interp_command(FILE *stream, Object *objects, Object *scratch, int interactive, int index,
                   const char *text);

// ---- commands ------------------------------------------------------------------------------

// Registers every command with the interpreter, in the order of the command table.
void fun_cmd_init();
int fun_cmd_quit(int argc, char **argv);
// Switches a stereo display off before quit ends the program; set by the graphics.
extern void (*quit_stereo_off)();

// The two programs.
int tavix_main(int argc, char **argv);
int quillet_main(int argc, char **argv);

#endif
