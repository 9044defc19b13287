// data/deriv.h -- vector calculus on grid data: derivatives along the grid directions, the
// gradient of a component, the curl and divergence of the vector in components 1 to 3, and the
// cross product of two objects' vectors.
//
// Every operation works on physical values (data/chan.h) and leaves each component it wrote
// ranged and normalised as a load leaves it. Derivatives are taken with respect to a
// coordinate: on a regular grid each axis runs from -1 to 1, on a curvilinear grid (coordinate
// arrays, as read or as rsize leaves them) each direction uses its own coordinate array along
// its own grid lines. Element meshes (is_pfile 1) go to the element module through the hooks
// of data/data.h.
#ifndef DATA_DERIV_H
#define DATA_DERIV_H

#include "core/object.h"

enum DerivDirection { DERIV_X = 0, DERIV_Y = 1, DERIV_Z = 2 };

// Derivative of `steps` consecutive steps of an nx x ny x nz field along one grid direction,
// written into result (the size of values; it must not overlap values). coordinates is that
// direction's coordinate array (n points, shared by every step) or null for a regular grid:
//   regular, h = (n_a - 1)/4:  ends (-3 f0 + 4 f1 - f2) h and (3 fm - 4 fm-1 + fm-2) h,
//                              interior (f[m+1] - f[m-1]) h; an axis of two points takes
//                              (f1 - f0)(n_a - 1)/2 at both points;
//   curvilinear:               one-sided quotients at the ends, the mean of the backward and
//                              forward quotient inside; a quotient across equal coordinates is
//                              left out (the other one stands alone, with neither 0).
// An axis of one point has derivative 0. Nothing is read outside a grid line. object is the
// object the field belongs to; the grid forms need nothing more of it.
void derivate(const Object *object, const float *values, float *result, const float *coordinates,
              int nx, int ny, int nz, int steps, int direction);

// The operations behind the commands, on an object the caller prepared (chan_prepare with
// CHAN_CHANGE). On element meshes they hand the object to the element module's hook, or say
// "<command>: element meshes are not available in this version" and return 0 when it has none.
// On grid data:
//   gradient   replaces every component by the gradient of component comp: components 1, 2
//              and (when nz >= 2) 3 the x, y and z derivatives, 0 their length; ncomp 3 or 2;
//              a comp above the new ncomp becomes 1.
//   curl       replaces components 1 to 3 by the curl of (c1, c2, c3) (c3 taken as 0 and
//              created when ncomp is 2), component 0 by its length; components above 3 stay.
//   divergence appends the divergence of (c1, c2[, c3]) as component ncomp + 1 (c3 taken as 0
//              when ncomp is 2); nothing else changes.
// Everything that can fail (missing components, memory) is checked before a value changes.
// Return 1 when the object changed (changed set), 0 after a message with the object as it was.
int gradient(Object *object);
int curl(Object *object);
int divergence(Object *object);

// Replaces the vector (c1, c2, c3) of object by its cross product with the vector of other,
// value by value in physical units: (a2 b3 - b2 a3, b1 a3 - a1 b3, a1 b2 - b1 a2). A missing
// third part counts as 0, and when other has no third component that of object is left out
// too. object gets the components it lacks (as 0) and ncomp 3; component 0 becomes the length.
// other must hold two components at least and as many points and steps as object; it may be
// object itself (each index is read whole before it is written). Returns 1, or 0 after a
// message naming both objects with object as it was.
int cross(Object *object, Object *other);

// The program menu command "cross": the first current object times object `other` (0 to 63),
// both reloaded first when they must be (a failed load ends it without a message of its own).
// Returns 1 when the current object changed.
int cross_menu(int other);

// Shared by the operations: components 1..count (2 or 3) of obj hold physical values whose
// ranges are ranges[1..count]; component 0 (an array of obj's) becomes their length, every one
// of them is ranged (where fscale_auto is set) and normalised as chan_renormalise does, with
// its lines in component order, and obj is finished (chan_done). ranges[0] receives the range
// of the lengths. Returns 1.
struct ReadRange;
int deriv_finish_vector(Object *obj, int count, ReadRange *ranges, const char *who);

int fun_cmd_gradient(int argc, char **argv);
int fun_cmd_curl(int argc, char **argv);
int fun_cmd_divergence(int argc, char **argv);

#endif
