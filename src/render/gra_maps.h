// render/gra_maps.h -- choosing, loading and editing colour and alpha maps, the colour range
// and the normalisation range of a component, and the colour legend settings: the work
// behind the cmap, amap, cscale, fscale and colscale commands, and the map editors' pipes.
//
// Everything here runs on the main thread. Map editors stream their maps from a reader
// thread into a mailbox; gra_editor_apply moves them into the tables between events, between
// command lines and before every drawing.
#pragma once

#include <string>
#include <vector>

struct Object;

// ---- colour maps ---------------------------------------------------------------------------

// The map number of the first current object's current display type (its slot minus 1), or
// -2 when the current object list is empty.
int gra_cmap_current_index();
// Reads a colour-map file into slot (0..CMAP_NUMBERED-1). The old map stays unless the whole
// file is good. Returns 1, or 0 with the reason in why.
int gra_cmap_load_file(int slot, const char *path, std::string *why);
// Gives slot to the current display type of every current object, marks image objects
// changed and asks for a redraw. Returns 0 (nothing changed) when the slot is outside the
// store or holds no map.
int gra_cmap_give_slot(int slot);
// Rebuilds the built-in and named maps and asks for a redraw.
void gra_cmap_reset();
// Called after a map command changed maps or slots, so that panels showing them follow.
extern void (*gra_cmap_refresh_hook)();

// ---- alpha maps ----------------------------------------------------------------------------

// Reads an alpha-map file. Returns 1 with the values, or 0 with the reason in why.
int gra_amap_load_file(const char *path, std::vector<float> *values, std::string *why);
// Gives obj the alpha map values[0..count-1] (count 1..ALPHA_MAP_MAX); a volume object is
// marked changed.
void gra_amap_set(Object *obj, const float *values, int count);

// ---- ranges --------------------------------------------------------------------------------

// The colour range of obj: stored when it differs from (min, max), automatic when min equals
// max. Returns 1 when obj changed.
int gra_cscale(Object *obj, float min, float max);
// Normalisation range of component `channel` for every object of objects: its values (all
// stored steps) go back to data units over the old range and are normalised again over (min,
// max), or over their own range when min equals max. An array shared through link is
// converted once and every object sharing it takes the new range. Returns the number of
// arrays converted; -1 with the reason in why when nothing could be done.
int gra_fscale(const std::vector<Object *> &objects, int channel, float min, float max,
               std::string *why);
// The arithmetic of one array: v -> (lo_c + (hi_c - lo_c) v) then normalised over (min, max)
// or, when automatic, over the range of the converted values (returned in min and max).
// Shared by up to anim.nprocs threads for large arrays; the result does not depend on that.
void gra_fscale_values(float *values, long n, float lo_c, float hi_c, int automatic, float *min,
                       float *max);

// ---- map editors ---------------------------------------------------------------------------

enum { GRA_EDIT_COLOUR = 0, GRA_EDIT_ALPHA = 1 };

// Starts the editor program ("Vexlin" for colour maps, "Ostrel" for alpha maps) with the mode
// (1 requested, 2 continuous) and a reader for its output. Colour maps go to `slot`, alpha
// maps to objs[object]. The program is looked up on the PATH, then beside the running
// program. Returns 1, or 0 with the reason in why.
int gra_editor_start(int kind, int slot, int object, int mode, std::string *why);
// Moves every map the editors have sent into the tables, marks the objects changed and raises
// GlobalRedrawFlag. Main thread only. Returns the number of maps applied.
int gra_editor_apply();
// Number of editors whose readers are still running.
int gra_editor_count();
// Ends every editor and its reader (at exit). Safe to call more than once.
void gra_editor_stop_all();
// Where an editor program is found: the PATH first, then beside the running program. Empty
// when it is nowhere.
std::string gra_editor_find(const char *program);
