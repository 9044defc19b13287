// data/chan.h -- the component (channel) layer that every data operation stands on, and the
// channel commands built on it.
//
// An object's data are numbered components: comp_data[1..ncomp] from files or operations and
// comp_data[0], the magnitude. Each holds point count x step_count floats (step-major, x
// fastest) normalised to 0..1 against comp_min[c]..comp_max[c]; the physical value of a stored
// v is comp_min[c] + v * (comp_max[c] - comp_min[c]).
//
// An operation that changes values follows one pattern:
//
//   Object *obj = chan_current_object("FFT");           // or each object of the current set
//   if (!obj || !chan_prepare(obj, "FFT", CHAN_CHANGE)) // reload, refusals (message printed)
//     return 0;
//   ... check everything and allocate scratch; only then change values, in physical units
//   chan_renormalise(obj, c, "FFT");                    // range (fscale_auto), back to 0..1
//   chan_done(obj);                                     // changed, working copy, links
//
// chan_prepare refuses, with one line on the error stream, byte grids (their raw bytes are not
// floats) and, for CHAN_CHANGE, objects linked to another one (the owner's ranges would no
// longer fit the arrays). chan_done re-links every object that shares the changed object's
// arrays, so that no object keeps pointers into arrays that were freed or replaced.
#ifndef DATA_CHAN_H
#define DATA_CHAN_H

#include "core/object.h"
#include "data/read_scale.h"

// ---- counts -----------------------------------------------------------------------------

// Points of one time step: nx*ny*nz for grid data, the node count of an element mesh, the
// vertex count of the main polygon set for polygon data.
long chan_point_count(const Object *obj);
// Values of one component: the point count times step_count.
long chan_value_count(const Object *obj);
// Whether obj holds data another object could share or copy: points and component arrays.
int chan_holds_data(const Object *obj);

// ---- physical values --------------------------------------------------------------------

inline double chan_physical(const DataSet &d, int c, float v)
{
  return double(d.comp_min[c]) + double(v) * (double(d.comp_max[c]) - double(d.comp_min[c]));
}

// Turns every value of component c into its physical value, in place. The component must be
// renormalised (chan_renormalise) before anything else reads it.
void chan_make_physical(Object *obj, int c);

// A range found while values were written, handed to chan_renormalise so that the data need
// not be read once more. min and max are those of the finite values (NaN when none).
struct ChanRange {
  float min, max;
  long nonfinite;
};

// Range of the finite values of v[0..n) (NaN ends when none) and the count of the others,
// shared by the processors for large arrays (the result equals one plain scan).
ChanRange chan_scan_range(const float *v, long n);

enum ChanRangeMode {
  CHAN_RANGE_AUTO = 0,   // from the data when fscale_auto[c] is set, else the fixed range
  CHAN_RANGE_ALWAYS = 1, // from the data whatever fscale_auto says
};

// Maps component c, holding physical values, back onto 0..1: its range comes from the data
// (utl_minmax, finite values only, with its "min & max" line) when fscale_auto[c] is set or
// mode is CHAN_RANGE_ALWAYS, else the fixed comp_min[c]..comp_max[c] is kept; then every value
// is scaled as utl_scaled does (a zero-width range divides by its maximum, or by 1 when that is
// 0). found, when given, is the range of the current values gathered while they were written
// and is used instead of a new scan (the same line is printed). Non-finite values stay as they
// are; when there are any, "<who>: N values are not finite, left out of the range." is
// printed. With no finite value at all the range is left as it was. Returns the count of
// non-finite values.
long chan_renormalise(Object *obj, int c, const char *who, int mode = CHAN_RANGE_AUTO,
                      const ChanRange *found = nullptr);

// The first half of chan_renormalise, for an operation that writes its results already
// normalised: settles the range of component c as chan_renormalise would from `found`, the
// range of the physical values about to be written (with its "min & max" line when the range
// comes from the data), and returns the mapping onto 0..1 that chan_renormalise would apply.
ReadMapping chan_settle_range(Object *obj, int c, int mode, const ChanRange &found);
// The last line of chan_renormalise: "<who>: N values are not finite, ..." when N > 0.
void chan_report_nonfinite(const char *who, long nonfinite);

// Makes comp_data[0] the magnitude of components 1 to 3 in physical units, ranged and
// normalised as a load leaves it: for grid data |c1| when ny < 2 or ncomp < 2, else the length
// of (c1, c2), with c3 when nz > 1 and ncomp > 2; for polygon and element data the length of
// c1 .. c(min(ncomp, 3)). Returns 0 (nothing changed) when the scratch array can't be had.
int chan_make_magnitude(Object *obj, const char *who);

// ---- objects ----------------------------------------------------------------------------

// Index of obj in objs, or -1 for the scratch object.
int chan_object_index(const Object *obj);
// The object whose arrays obj reads: its owner when linked, else obj itself.
Object *chan_owner(Object *obj);

// The current object, the first of the current set; null after "<who>: no current object."
Object *chan_current_object(const char *who);
// Object index named by an option (-o, -f, -t) or by link: an object never used before gets
// its defaults and tracks first, as selecting it would.
Object *chan_use_object(int index);

enum ChanPrepareMode {
  CHAN_READ = 0,   // the operation only reads the values
  CHAN_CHANGE = 1, // the operation changes values of obj
};

// Readies obj for an operation: reloads it when must_load is set and it has a file (an object
// linked to another one reloads that one), then refuses byte grids and, with CHAN_CHANGE, a
// linked object. Returns 1 when the operation may go on; 0 when the reload failed (its own
// message) or after a refusal line "<who>: ...".
int chan_prepare(Object *obj, const char *who, int mode);

// After an operation changed obj's values or arrays: sets changed, points the working copy at
// the new arrays, and links every object sharing obj's data again (read_relink_all), so that
// they take the new arrays and ranges.
void chan_done(Object *obj);

// ---- copies and links (data/chan_copy.cpp) ----------------------------------------------

// Copies count components from..from+count-1 of src into dst starting at slot `to` (ccopy).
// All checks come before dst changes: a missing source component, another number of time
// steps in a destination holding components, another point count. The copies are made before
// any slot of dst is freed, so copies within one object and overlapping runs are exact. An
// empty destination first receives src's geometry and is filled from slot 1 whatever `to`
// says; its magnitude is then computed. A run that would pass slot 49 stops there with a
// message. Returns 1 on success, 0 after a message.
int chan_copy(Object *src, Object *dst, int from, int to, int count);

// Makes objs[object] share the data of objs[source] (the owner of source's arrays when source
// is itself linked): drops object's own data, takes source's data-set head and, for polygon
// data, its own copy of the polygon set; then object is shown, changed, not to be loaded, with
// source's step count; objects that were linked to object follow it. When the owner holds no
// data (a relink after the owner was emptied) object only drops its link. Installed as
// read_relink so that every reload links again. Returns 1 when linked, 0 when refused (linking
// an object to itself or to object 0: a message) or when only the link was dropped.
int fun_cmd_link_doit(int object, int source);

// ---- arithmetic (data/chan_math.cpp) ----------------------------------------------------

// The operators of math, by keyword index.
enum ChanMathOp {
  MATH_SET,
  MATH_ADD,
  MATH_SUB,
  MATH_MUL,
  MATH_DIV,
  MATH_POWER,    // x to the power y
  MATH_POWER_OF, // y to the power x
  MATH_MIN,
  MATH_MAX,
  MATH_ABS,
  MATH_FLOOR,
  MATH_CEIL,
  MATH_SQRT,
  MATH_SIN,
  MATH_COS,
  MATH_TAN,
  MATH_ACOS,
  MATH_ASIN,
  MATH_ATAN,
  MATH_EXP,
  MATH_LN,
  MATH_LOG,
  MATH_RAND,
  MATH_INT,
  MATH_OP_COUNT
};
// Keywords of the operators, by index, null-terminated.
extern const char *const chan_math_names[];
// Operators MATH_SET .. MATH_MAX need an argument.
constexpr int MATH_BINARY_COUNT = 9;

// The argument of a math operation: a number, or component `comp` (physical values at the
// same index) when comp >= 0.
struct ChanMathArg {
  double number = 0.0;
  int comp = -1;
};

// Applies op to component c of obj in double precision over physical values: every value, or
// only value `index` when index >= 0; then renormalises and finishes the object. The caller
// has prepared obj and checked c, index and the argument. rand draws from drand48 and is never
// reseeded. Returns the count of non-finite results.
long chan_math(Object *obj, int c, int op, const ChanMathArg &arg, long index);

// Clamps the physical values of component c to lo..hi (lo <= hi), renormalises, finishes.
void chan_clamp(Object *obj, int c, double lo, double hi);

// abs on the current component `comp` of obj: every value becomes the absolute value of its
// physical value; range and normalisation as after any change; changed set. The caller has
// prepared obj. Returns 0 when obj has no such component.
int FAbs(Object *obj);

// Component 4 = 0.299 c1 + 0.587 c2 + 0.114 c3 of the stored (normalised) values of an RGB
// image set, ranged from its values whatever fscale_auto says; components 4 and up are
// replaced. Returns 0 after a message when obj does not hold three components of grid data.
int chan_rgbtobw(Object *obj);

// ---- hooks and commands -----------------------------------------------------------------

// Refreshes the surface, contour and vector panels after a display channel changed. Set by
// the panels; null while there are none.
extern void (*chan_panel_refresh_hook)();

int fun_cmd_dchannel(int argc, char **argv);
int fun_cmd_cchannel(int argc, char **argv);
int fun_cmd_ochannel(int argc, char **argv);
int fun_cmd_component(int argc, char **argv);
int fun_cmd_ccopy(int argc, char **argv);
int fun_cmd_link(int argc, char **argv);
int fun_cmd_math(int argc, char **argv);
int fun_cmd_clamp(int argc, char **argv);
int fun_cmd_abs(int argc, char **argv);
int fun_cmd_rgbtobw(int argc, char **argv);
int fun_cmd_matrix(int argc, char **argv);

#endif
