// elements/elm_derivs.cpp -- gradient, curl and divergence of element data: derivatives taken
// element by element at each element's own nodes in physical coordinates, averaged over the
// elements that share a node, then ranged and normalised like loaded data.
#include "elements/elm_type.h"

#include "core/tavix.h"
#include "data/data.h"
#include "data/read_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// The divergence yields one scalar, while the gradient and the curl each yield three components.
enum class Op { gradient, curl, divergence };

const char *op_name(Op op)
{
  return op == Op::gradient ? "grad" : op == Op::curl ? "curl" : "div";
}

// Physical position of stored (normalised) coordinates: x = stored * half + mid.
struct Frame {
  // half and mid undo the reader's normalisation, which subtracted the box centre and multiplied
  // by 2 / largest extent. For x in [0, 10] and y in [-2, 2], the extent is 10, half is 5 and
  // mid[0] is 5, so a stored 1 maps back to 10.
  double half, mid[3];
};

Frame physical_frame(const DataSet &d)
{
  double lo[3] = {d.x_min, d.y_min, d.z_min}, hi[3] = {d.x_max, d.y_max, d.z_max};
  Frame f{};
  double extent = 0;
  for (int a = 0; a < 3; a++) {
    f.mid[a] = (lo[a] + hi[a]) / 2;
    extent = std::max(extent, hi[a] - lo[a]);
  }
  f.half = extent > 0 ? extent / 2 : 1.0; // the reader only centres a mesh without extent
  return f;
}

// Maps reference derivatives (f_u, f_v[, f_w]) to the physical gradient: P = J g^-1 with
// g = J^T J. Returns false when the element map is degenerate at the node.
struct NodeMap {
  // p is indexed by physical axis and then by reference direction, and only the first dims columns
  // are filled.
  double p[3][3]; // 3 x dims
};

// dn holds dN_i/du_a at one node, laid out as dn[i * 3 + a]. j is the 3 x dims Jacobian dx_r/du_a
// at that node. For a volume, J g^-1 equals J^-T, the usual gradient map. For a surface, it yields
// the gradient within the surface's tangent plane.
bool node_map(const double (*x)[3], const double *dn, int nodes, int dims, NodeMap *out)
{
  double j[3][3] = {};
  for (int i = 0; i < nodes; i++)
    for (int a = 0; a < dims; a++)
      for (int r = 0; r < 3; r++)
        j[r][a] += x[i][r] * dn[i * 3 + a];
  // g = J^T J is the metric of the element map, and its diagonal holds each reference direction's
  // squared length.
  double g[3][3], len2[3];
  for (int a = 0; a < dims; a++)
    for (int b = 0; b < dims; b++)
      g[a][b] = j[0][a] * j[0][b] + j[1][a] * j[1][b] + j[2][a] * j[2][b];
  for (int a = 0; a < dims; a++)
    len2[a] = g[a][a];
  double det, inv[3][3];
  if (dims == 2) {
    det = g[0][0] * g[1][1] - g[0][1] * g[1][0];
    // inv holds the adjugate of g, not the inverse: the division by det happens when p is formed.
    inv[0][0] = g[1][1], inv[0][1] = -g[0][1], inv[1][0] = -g[1][0], inv[1][1] = g[0][0];
  } else {
    inv[0][0] = g[1][1] * g[2][2] - g[1][2] * g[2][1];
    inv[0][1] = g[0][2] * g[2][1] - g[0][1] * g[2][2];
    inv[0][2] = g[0][1] * g[1][2] - g[0][2] * g[1][1];
    inv[1][0] = g[1][2] * g[2][0] - g[1][0] * g[2][2];
    inv[1][1] = g[0][0] * g[2][2] - g[0][2] * g[2][0];
    inv[1][2] = g[0][2] * g[1][0] - g[0][0] * g[1][2];
    inv[2][0] = g[1][0] * g[2][1] - g[1][1] * g[2][0];
    inv[2][1] = g[0][1] * g[2][0] - g[0][0] * g[2][1];
    inv[2][2] = g[0][0] * g[1][1] - g[0][1] * g[1][0];
    det = g[0][0] * inv[0][0] + g[0][1] * inv[1][0] + g[0][2] * inv[2][0];
  }
  // Relative to the element's size, so small elements in large units are not degenerate;
  // coincident nodes (no extent at all) still are.
  double size = 1;
  for (int a = 0; a < dims; a++)
    size *= len2[a];
  // det(g) never exceeds the product of the squared column lengths, so the ratio lies in [0, 1]
  // whatever the units. A square of side h has J = h I, det = h^4 and size = h^4, giving a ratio
  // of 1 for any h. Writing the test with ! also rejects a NaN det.
  if (!(det > 1e-16 * size))
    return false;
  for (int r = 0; r < 3; r++)
    for (int b = 0; b < dims; b++) {
      double s = 0;
      for (int a = 0; a < dims; a++)
        s += j[r][a] * inv[a][b];
      out->p[r][b] = s / det;
    }
  return true;
}

// The result arrays of one operation until they are installed.
struct Results {
  // Each array is freed by the destructor unless std::exchange has already handed it to the
  // object, so every early return leaves the object untouched.
  int count = 0;      // 3, or 1 for the divergence
  float *out[3] = {}; // steps * node_count each
  ~Results()
  {
    for (float *p : out)
      if (p)
        mem_free(p);
  }
};

// Maps an array onto 0..1 over its range (taken from the values when automatic), as a load
// does: an all-zero array keeps the values 1 over [1, 0].
void range_and_scale(DataSet *d, int c, long n)
{
  // When a slot's scaling is not automatic, the slot's existing comp_min and comp_max are kept.
  if (d->fscale_auto[c])
    utl_minmax(d->comp_data[c], n, &d->comp_min[c], &d->comp_max[c]);
  if (d->comp_min[c] == 0 && d->comp_max[c] == 0)
    d->comp_min[c] = 1;
  read_scale_values(d->comp_data[c], n, d->comp_min[c], d->comp_max[c]);
}

// Returns 1 once the results are installed. Otherwise it returns 0, silently when there are no
// steps, on an allocation failure or on an interrupt, and with a message in every other case.
int derive(Object *obj, Op op)
{
  const char *who = op_name(op);
  DataSet &d = obj->data;
  if (obj->step_count == 0)
    return 0;
  if (d.element_count < 1 || !d.elements || !d.coord_x || !d.coord_y || !d.coord_z)
    return std::fprintf(stderr, "%s: the object holds no element mesh\n", who), 0;
  if (d.linked)
    return std::fprintf(stderr, "%s: the object's data belong to object %d\n", who, d.linked), 0;
  if (d.ncomp < 1 || !d.comp_data[0])
    return std::fprintf(stderr, "%s: the object holds no data\n", who), 0;
  // The gradient differentiates the current component, which may be 0. Curl and divergence use
  // components 1 and 2, plus 3 when it exists; -1 marks a missing third component, which is read
  // as zero.
  int fields[3] = {d.comp, 1, 2};
  int nfields = 1;
  if (op == Op::gradient) {
    if (d.comp < 0 || d.comp > d.ncomp || !d.comp_data[d.comp])
      return std::fprintf(stderr, "%s: the object holds no component %d\n", who, d.comp), 0;
  } else {
    if (d.ncomp < 2)
      return std::fprintf(stderr, "%s: at least two components are needed\n", who), 0;
    fields[0] = 1, fields[1] = 2, fields[2] = d.ncomp > 2 ? 3 : -1;
    nfields = 3;
    for (int k : fields)
      if (k >= 0 && !d.comp_data[k])
        return std::fprintf(stderr, "%s: the object holds no component %d\n", who, k), 0;
  }
  // The divergence is appended at index ncomp + 1, so that index must stay below MAX_SLOTS.
  if (op == Op::divergence && d.ncomp + 1 > MAX_SLOTS - 1)
    return std::fprintf(stderr, "%s: no room for another component\n", who), 0;

  const int n = d.node_count, steps = obj->step_count;
  const long total = long(steps) * n;
  Results res;
  res.count = op == Op::divergence ? 1 : 3;
  for (int r = 0; r < res.count; r++) {
    res.out[r] = static_cast<float *>(mem_calloc(total, long(sizeof(float))));
    if (!res.out[r])
      return 0;
  }
  Frame fr = physical_frame(d);
  // Stored values are scaled to 0..1, and stored * (max - min) + min gives the physical value
  // back. With min -2 and max 6, a stored 0.25 gives 0.
  double vscale[3] = {}, vmin[3] = {};
  for (int k = 0; k < nfields; k++)
    if (fields[k] >= 0) {
      vscale[k] = double(d.comp_max[fields[k]]) - d.comp_min[fields[k]];
      vmin[k] = d.comp_min[fields[k]];
    }
  // Per step, sum accumulates res.count values per node from every element that uses the node, and
  // count says how many elements contributed.
  std::vector<double> sum(static_cast<size_t>(n) * size_t(res.count));
  std::vector<int> count(static_cast<size_t>(n));
  // A degenerate element is detected and reported in the first step and skipped in every later
  // step, because the geometry is the same for each step.
  std::vector<char> degenerate(size_t(d.element_count), 0);
  for (int step = 0; step < steps; step++) {
    std::fill(sum.begin(), sum.end(), 0.0);
    std::fill(count.begin(), count.end(), 0);
    const long base = long(step) * n;
    for (int e = 0; e < d.element_count; e++) {
      // An interrupt returns 0 before anything is installed, and the Results destructor frees the
      // partial arrays.
      if (e % 4096 == 0 && sig_intr)
        return 0;
      const Element &el = d.elements[e];
      const int type = el.type, nodes = ElementDefs[type].nodes;
      const int dims = type < ELEMENT_SURFACES ? 2 : 3;
      if (degenerate[size_t(e)])
        continue;
      double x[ELM_MAX_NODES][3], f[3][ELM_MAX_NODES];
      for (int i = 0; i < nodes; i++) {
        int v = el.node_list[i];
        // Positions are taken back to physical units, so the derivatives are per physical length
        // rather than per normalised length.
        x[i][0] = d.coord_x[v] * fr.half + fr.mid[0];
        x[i][1] = d.coord_y[v] * fr.half + fr.mid[1];
        x[i][2] = d.coord_z[v] * fr.half + fr.mid[2];
        for (int k = 0; k < nfields; k++)
          f[k][i] = fields[k] < 0 ? 0.0 : d.comp_data[fields[k]][base + v] * vscale[k] + vmin[k];
      }
      NodeMap maps[ELM_MAX_NODES];
      bool ok = true;
      // Maps are computed at every node before any result is added, so an element that is
      // degenerate at any one node contributes nothing at all.
      for (int k = 0; k < nodes && ok; k++)
        ok = node_map(x, elm_node_derivatives(type, k), nodes, dims, &maps[k]);
      if (!ok) {
        degenerate[size_t(e)] = 1;
        std::fprintf(stderr,
                     op == Op::divergence ? "%s: element [%d] is degenerate.\n"
                                          : "%s: element [%d] is degenerate\n",
                     who, e);
        continue;
      }
      for (int k = 0; k < nodes; k++) {
        const double *dn = elm_node_derivatives(type, k);
        double grad[3][3]; // grad[field][axis]
        for (int q = 0; q < nfields; q++) {
          double ref[3] = {0, 0, 0};
          // ref is the field's derivative along each reference direction, which p then turns into
          // derivatives along x, y and z.
          for (int i = 0; i < nodes; i++)
            for (int a = 0; a < dims; a++)
              ref[a] += f[q][i] * dn[i * 3 + a];
          for (int r = 0; r < 3; r++) {
            double s = 0;
            for (int a = 0; a < dims; a++)
              s += maps[k].p[r][a] * ref[a];
            grad[q][r] = s;
          }
        }
        // Only the element's real nodes are accumulated; its added nodes are filled after the
        // averaging.
        int v = el.node_list[k];
        double *out = &sum[size_t(v) * size_t(res.count)];
        count[size_t(v)]++;
        if (op == Op::gradient) {
          for (int r = 0; r < 3; r++)
            out[r] += grad[0][r];
        } else if (op == Op::curl) {
          // grad[q] is the derivative of component q + 1, giving the curl (dw/dy - dv/dz, du/dz -
          // dw/dx, dv/dx - du/dy). With two components, w is zero.
          out[0] += grad[2][1] - grad[1][2];
          out[1] += grad[0][2] - grad[2][0];
          out[2] += grad[1][0] - grad[0][1];
        } else {
          out[0] += grad[0][0] + grad[1][1] + grad[2][2];
        }
      }
    }
    // A node that no usable element reaches keeps the zero from mem_calloc.
    for (int v = 0; v < n; v++)
      if (count[size_t(v)] > 0)
        for (int r = 0; r < res.count; r++)
          res.out[r][base + v] =
              float(sum[size_t(v) * size_t(res.count) + size_t(r)] / count[size_t(v)]);
    // Added nodes are interpolated from each element's averaged real-node values; the null arrays
    // are skipped for the divergence.
    elm_compute_added(d.element_count, d.elements, res.out[0] + base,
                      res.count > 1 ? res.out[1] + base : nullptr,
                      res.count > 2 ? res.out[2] + base : nullptr);
  }

  // Nothing can fail from here on: the object takes the results.
  if (op == Op::divergence) {
    // The divergence leaves the existing components in place and becomes a new last component.
    int c = ++d.ncomp;
    d.comp_data[c] = std::exchange(res.out[0], nullptr);
    range_and_scale(&d, c, total);
  } else {
    // The gradient and the curl replace every component from 1 upward with their three results.
    for (int c = 1; c < MAX_SLOTS; c++)
      if (d.comp_data[c]) {
        mem_free(d.comp_data[c]);
        d.comp_data[c] = nullptr;
      }
    for (int r = 0; r < 3; r++)
      d.comp_data[r + 1] = std::exchange(res.out[r], nullptr);
    d.ncomp = 3;
    // Component 0 becomes the magnitude, which is computed from the unscaled results before any of
    // them is ranged.
    float *m = d.comp_data[0];
    for (long i = 0; i < total; i++) {
      double a = d.comp_data[1][i], b = d.comp_data[2][i], c = d.comp_data[3][i];
      m[i] = float(std::sqrt(a * a + b * b + c * c));
    }
    for (int c = 0; c <= 3; c++)
      range_and_scale(&d, c, total);
    // The current component is moved to 1 only when it now points past the three remaining
    // components.
    if (d.comp > 3)
      d.comp = 1;
  }
  // The displayed data copy is refreshed, and other objects are re-linked through read_relink_all,
  // except when this is the first entry of objs.
  obj->cur_data = obj->data;
  obj->changed = 1;
  long index = obj - objs;
  if (index > 0 && index < MAX_OBJECTS)
    read_relink_all(int(index));
  return 1;
}

} // namespace

// elm_gradient, elm_curl and elm_divergence each run derive with their operation and return its 1
// or 0.
int elm_gradient(Object *obj)
{
  return derive(obj, Op::gradient);
}

int elm_curl(Object *obj)
{
  return derive(obj, Op::curl);
}

int elm_divergence(Object *obj)
{
  return derive(obj, Op::divergence);
}
