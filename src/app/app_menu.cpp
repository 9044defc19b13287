// The program menu: running a stream through the interpreter, and the five commands of the
// program's own (rsize, video, pal, dot, cross) that the interpreter hands back.
#include <cstdio>

#include "app/app.h"
#include "core/tavix.h"
#include "data/deriv.h"
#include "fileio/fileio.h"
#ifdef TAVIX_HAVE_RENDER
#include "render/render.h"
#endif
#include "zel/zel.h"

// Holds the command's argument words joined by single blanks; interp_command parses this text with
// sscanf.
char buffer0[2048];
const char *const cmd[5] = {"rsize", "video", "pal", "dot", "cross"};
const char *const shelp[5] = {
    "x y: resample data to size x,y", "on/off, start frame, frame number increment", "on/off",
    "dot",
    "object: cross product of current object and object given            will replace current "
    "objects vector components"};
int lengths[5];

// Sets fflag and fp, which interp_file reads, before any line is requested; an interactive stream
// is made unbuffered first.
void do_file(FILE *stream, Object *objects, Object *scratch, int interactive)
{
  fflag = interactive;
  fp = stream;
  if (interactive)
    FFsetbuf(stream, nullptr);
  while (!FEof(fp)) {
    int argc = 0;
    char **argv = nullptr;
    // A negative index ends the run; 0..4 names a program menu command, and any other index only
    // frees the command's tokens.
    int index = zel_user_menu("tavix", &argc, &argv, cmd, shelp, lengths, nullptr, 5);
    if (index < 0)
      break;
    if (index < 5) {
      buffer0[0] = '\0';
      size_t used = 0;
      // argv[0] is the command word and is skipped, so "rsize 40 30" leaves "40 30"; joining stops
      // once the next word would not fit.
      for (int i = 1; i < argc; i++) {
        int n = std::snprintf(buffer0 + used, sizeof buffer0 - used, i > 1 ? " %s" : "%s", argv[i]);
        if (n < 0 || used + size_t(n) >= sizeof buffer0)
          break;
        used += size_t(n);
      }
      interp_command(stream, objects, scratch, interactive, index, buffer0);
    }
    // Frees the current command's tokens after every line, whether or not it was a program menu
    // command.
    zel_token_delete_command();
  }
}

int interp_command(FILE *, Object *objects, Object *scratch, int, int index, const char *text)
{
  int a = 0, b = 0, c = 0;
  switch (index) {
  case 0: // rsize
    // 0 keeps the file's size; a resampled axis needs two points at least (its new points
    // are spread over size - 1 steps).
    if (std::sscanf(text, "%d %d", &a, &b) != 2 || (a != 0 && a < 2) || (b != 0 && b < 2))
      return std::fprintf(stderr, "rsize: %s\n", shelp[0]), 0;
    // The scratch object always takes the new size; each current object up to the first negative
    // entry is reloaded only if its size differs.
    scratch->data.rsize_x = a;
    scratch->data.rsize_y = b;
    for (int i = 0; anim.cur_objects[i] >= 0; i++) {
      Object &o = objects[anim.cur_objects[i]];
      if (o.data.rsize_x != a || o.data.rsize_y != b) {
        o.data.rsize_x = a;
        o.data.rsize_y = b;
        o.must_load = 1;
        o.changed = 1;
      }
    }
    return 1;
  case 1: // video
    if (std::sscanf(text, "%d %d %d", &a, &b, &c) != 3)
      return std::fprintf(stderr, "video: %s\n", shelp[1]), 0;
    anim.video_flags = a;
    anim.video_frame = b;
    anim.video_increment = c;
    return 1;
  case 2: // pal
    if (std::sscanf(text, "%d", &a) != 1)
      return std::fprintf(stderr, "pal: %s\n", shelp[2]), 0;
#ifdef TAVIX_HAVE_RENDER
    if (gmode != 'n')
      gra_pal(a);
#endif
    return 1;
  case 3: // dot
    if (std::sscanf(text, "%d", &a) != 1)
      return std::fprintf(stderr, "dot: %s\n", shelp[3]), 0;
    // Only the first current object is changed, and nothing is changed when there is none.
    if (anim.cur_objects[0] >= 0)
      objects[anim.cur_objects[0]].graph_on = a;
    return 1;
  case 4: // cross
    if (std::sscanf(text, "%d", &a) != 1)
      return std::fprintf(stderr, "cross: %s\n", shelp[4]), 0;
    // The result of cross_menu is returned as this command's success.
    return cross_menu(a);
  }
  return 0;
}
