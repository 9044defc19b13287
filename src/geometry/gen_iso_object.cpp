// geometry/gen_iso_object.cpp -- isosurfaces of an object: the levels of its isosurface
// record through the selected part of its grid (or through the bricks of its element mesh),
// extracted in z-slabs on several threads, welded and appended to polys as triangles with one
// material per level.
#include "geometry/gen_iso.h"
#include "geometry/geometry.h"

#include "core/tavix.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

long ISO_THREAD_CELLS = 1L << 16;

namespace {

// Distance within which weld merges vertices, in the units of the output positions. It is applied
// after the normals are normalised, so merged vertices take a unit normal.
constexpr float WELD_TOLERANCE = 0.0001f;
// Element type indices of the bricks, and the order in which a brick's first eight nodes
// become the corners of a cell (corner c = cx + 2*cy + 4*cz).
constexpr int FIRST_BRICK = 25, LAST_BRICK = 30;
// Maps corner k of the cell (k = cx + 2*cy + 4*cz) to a position in the element's node list.
// Corners 2 and 3 take nodes 3 and 2, and corners 6 and 7 take nodes 7 and 6.
constexpr int BRICK_CORNER_NODE[8] = {0, 1, 3, 2, 4, 5, 7, 6};

const char *const AXIS_NAMES[3] = {"x", "y", "z"};

// One level's input to the extractor.
struct IsoGrid {
  // These are the counts of selected points per axis, not the full grid's, so the extractor visits
  // (nx-1)*(ny-1)*(nz-1) cells.
  int nx = 0, ny = 0, nz = 0;
  const float *values = nullptr, *colours = nullptr;
  const float *X = nullptr, *Y = nullptr, *Z = nullptr;
  // Read only for an axis whose per-point coordinate array is null.
  const float *axis[3] = {nullptr, nullptr, nullptr};
};

// Grows whichever buffer is full by one quantum. use_mem: the state's buffers came from the
// mem_ helpers (the serial state), else from malloc (a worker's). False when refused.
bool grow_3D(IsoState *s, bool use_mem)
{
  // The byte size is worked out in long so that capacity times item size cannot overflow int. On
  // refusal the old buffer and its capacity stay as they were, so the state is still consistent.
  auto grow = [&](void **p, int *capacity, int quantum, size_t item) {
    long bytes = (long(*capacity) + quantum) * long(item);
    void *q = use_mem ? mem_realloc(*p, bytes) : std::realloc(*p, size_t(bytes));
    if (!q)
      return false;
    *p = q;
    *capacity += quantum;
    return true;
  };
  // A buffer grows when the last call flagged it full or its count has reached its capacity. The
  // quantum is MAX_VERTEX (or MAX_FACET below), held to at least 1 so a zero setting still makes
  // progress.
  if ((s->vertices_full || s->vertex_count >= s->vertex_capacity) &&
      !grow(reinterpret_cast<void **>(&s->vertices), &s->vertex_capacity, std::max(MAX_VERTEX, 1),
            sizeof(IsoVertex)))
    return false;
  if ((s->triangles_full || s->triangle_count >= s->triangle_capacity) &&
      !grow(reinterpret_cast<void **>(&s->triangles), &s->triangle_capacity, std::max(MAX_FACET, 1),
            sizeof(IsoTriangle)))
    return false;
  // Records who allocated the buffers: 1 for the mem_ helpers, 2 for malloc, matching the own_
  // codes that reset_3D releases.
  s->own_vertices = s->own_triangles = use_mem ? 1 : 2;
  return true;
}

// Extracts one level into s's buffers (emptied first), growing them as they fill. False
// when the tables or more buffer cannot be had.
bool extract(IsoState *s, const IsoGrid &g, float level, bool use_mem)
{
  // Each level starts from empty buffers but keeps the capacity grown by earlier levels.
  s->vertex_count = s->triangle_count = 0;
  for (int a = 0; a < 3; a++)
    s->axis[a] = g.axis[a];
  int r = facet_3D(s, g.nx, g.ny, g.nz, g.values, g.colours, &level, 1, g.X, g.Y, g.Z, 1, 0,
                   nullptr, nullptr);
  // A result of 0 means a buffer filled. Each pass adds one quantum and resumes at the saved cell,
  // so the loop ends when the level is done or growth is refused.
  while (r == 0) {
    if (!grow_3D(s, use_mem))
      return false;
    r = facet_3D(s, g.nx, g.ny, g.nz, g.values, g.colours, &level, 1, g.X, g.Y, g.Z, 1, 1, nullptr,
                 nullptr);
  }
  // A negative result (the work tables could not be had) is reported as failure, like a refused
  // growth.
  return r > 0;
}

// The extraction of one level over the slabs, concatenated in slab order (the serial order
// of the cells) with the vertex numbers shifted.
struct LevelOutput {
  // On the serial path these alias iso_3D's buffers and stay valid only until the next run. On the
  // threaded path they point at the joined arrays below.
  IsoVertex *vertices = nullptr;
  IsoTriangle *triangles = nullptr;
  int vertex_count = 0, triangle_count = 0;
  MemArray<IsoVertex> joined_vertices;
  MemArray<IsoTriangle> joined_triangles;
};

class Extractor {
public:
  explicit Extractor(const IsoGrid &g) : grid_(g)
  {
    long cells = long(g.nx - 1) * (g.ny - 1) * (g.nz - 1);
    long by_size = cells / std::max(ISO_THREAD_CELLS, 1L);
    // Slabs are limited by the thread count and by the cells-per-thread threshold, then clamped to
    // 1..nz-1 so each slab has at least one cell layer, and capped at 64. For a 64x64x65 grid:
    // 254016 cells / 65536 = 3 slabs when nprocs is 3 or more.
    int slabs = int(std::clamp<long>(std::min<long>(anim.nprocs, by_size), 1, g.nz - 1));
    slabs = std::min(slabs, 64);
    // With one slab there are no workers, and run uses the serial state iso_3D.
    workers_.resize(size_t(slabs > 1 ? slabs : 0));
    for (int w = 0; w < int(workers_.size()); w++) {
      // Slab w covers layers (nz-1)*w/slabs up to (nz-1)*(w+1)/slabs. For 10 layers and 3 slabs:
      // 0-3, 3-6, 6-10, so the slabs tile the layers without gaps or overlap.
      workers_[size_t(w)].k_first = int(long(g.nz - 1) * w / slabs);
      workers_[size_t(w)].k_last = int(long(g.nz - 1) * (w + 1) / slabs);
    }
  }
  ~Extractor()
  {
    for (IsoState &s : workers_)
      reset_3D(&s);
    // iso_3D's buffers are kept across all levels of one Extractor and released only here.
    reset_3D(&iso_3D);
  }
  Extractor(const Extractor &) = delete;
  Extractor &operator=(const Extractor &) = delete;

  // False after a message when memory ran out.
  bool run(float level, LevelOutput *out)
  {
    if (workers_.empty()) {
      iso_3D.k_first = 0, iso_3D.k_last = -1;
      // init_3D runs only for the first level; later levels reuse the grown buffers.
      if (!iso_3D.vertices &&
          !init_3D(&iso_3D, nullptr, nullptr, std::max(MAX_VERTEX, 1), std::max(MAX_FACET, 1)))
        return refused();
      if (!extract(&iso_3D, grid_, level, true))
        return refused();
      out->vertices = iso_3D.vertices, out->triangles = iso_3D.triangles;
      out->vertex_count = iso_3D.vertex_count, out->triangle_count = iso_3D.triangle_count;
      return true;
    }
    // Kept as char rather than vector<bool> so each thread writes its own byte.
    std::vector<char> ok(workers_.size(), 0);
    auto work = [&](size_t w) { ok[w] = extract(&workers_[w], grid_, level, false); };
    std::vector<std::thread> threads;
    // Slab 0 runs on the calling thread. If a thread cannot be started, that slab is extracted
    // inline before going on.
    for (size_t w = 1; w < workers_.size(); w++) {
      try {
        threads.emplace_back(work, w);
      } catch (const std::system_error &) { // no thread to be had: this one does the slab
        work(w);
      }
    }
    work(0);
    // Every thread is joined before ok and the counts are read.
    for (auto &t : threads)
      t.join();
    long vertices = 0, triangles = 0;
    for (size_t w = 0; w < workers_.size(); w++) {
      // A failure in any slab discards the whole level.
      if (!ok[w])
        return refused();
      vertices += workers_[w].vertex_count;
      triangles += workers_[w].triangle_count;
    }
    // The totals must fit in int, because the joined arrays and the triangle indices are int.
    if (vertices > 0x7fffffffL || triangles > 0x7fffffffL)
      return refused();
    // Sized at least 1 so that a level with no output still gets valid arrays.
    if (!out->joined_vertices.resize(std::max(int(vertices), 1)) ||
        !out->joined_triangles.resize(std::max(int(triangles), 1)))
      return refused();
    // Each slab's triangles are shifted by the vertices of the slabs before it. If slab 0 made 100
    // vertices, slab 1's vertex 5 becomes 105. Each slab has its own edge cache, so a crossing on
    // a boundary layer is made by both slabs, and the later weld merges the copies.
    int vbase = 0, tbase = 0;
    for (IsoState &s : workers_) {
      std::memcpy(static_cast<void *>(out->joined_vertices.data() + vbase), s.vertices,
                  size_t(s.vertex_count) * sizeof(IsoVertex));
      IsoTriangle *t = out->joined_triangles.data() + tbase;
      for (int m = 0; m < s.triangle_count; m++) {
        t[m] = s.triangles[m];
        for (int &c : t[m].v)
          c += vbase;
      }
      vbase += s.vertex_count;
      tbase += s.triangle_count;
    }
    out->vertices = out->joined_vertices.data();
    out->triangles = out->joined_triangles.data();
    out->vertex_count = vbase, out->triangle_count = tbase;
    return true;
  }

private:
  static bool refused()
  {
    std::fprintf(stderr, "gen_3D: no memory for the isosurface\n");
    return false;
  }
  IsoGrid grid_;
  std::vector<IsoState> workers_;
};

void normalise_normals(IsoVertex *v, int n)
{
  for (int i = 0; i < n; i++) {
    float len = std::sqrt(v[i].nx * v[i].nx + v[i].ny * v[i].ny + v[i].nz * v[i].nz);
    // A zero-length normal (flat data) is left at zero rather than divided.
    if (len > 0)
      v[i].nx /= len, v[i].ny /= len, v[i].nz /= len;
  }
}

// The material of level l: its ordinal, the last material for ordinals beyond it (said once).
int level_material(int l, bool *said)
{
  // Ordinals past the last material all share it. The flag makes the warning print once per gen_3D
  // call.
  if (l < MAX_MATERIALS)
    return l;
  if (!*said)
    std::fprintf(stderr, "gen_3D: levels from %d on share material %d\n", MAX_MATERIALS,
                 MAX_MATERIALS - 1);
  *said = true;
  return MAX_MATERIALS - 1;
}

// Appends each triangle as three new vertices and normals and a facet. False when the pools
// cannot grow.
bool append_triangles(Object *obj, const IsoVertex *v, const IsoTriangle *t, int count,
                      int material, float facet_value, float level)
{
  if (count < 1)
    return true;
  Polygons *p = &obj->polys;
  // Each triangle gets three vertices and three normals of its own (nothing is shared), plus 7
  // index entries.
  long points = 3L * count;
  // Overflow is checked before any pool grows, so a refusal leaves the object unchanged.
  if (obj->vertex_count + points > 0x7fffffffL || obj->normal_count + points > 0x7fffffffL ||
      7L * count > 0x7fffffffL - p->index_used) {
    std::fprintf(stderr, "gen_3D: an isosurface of %d triangles is too large\n", count);
    return false;
  }
  if (!grow_vertex_pool(obj, int(points)) || !grow_normal_pool(obj, int(points)) ||
      !grow_facets(p, count) || !grow_index(p, 7 * count))
    return false;
  if (!p->vertices)
    p->vertices = obj->vertices.data();
  if (!p->normals)
    p->normals = obj->normals.data();
  // The new vertices are numbered relative to p->vertices, which may start partway into the
  // object's pool. For example, a view starting at pool entry 10 with 25 vertices in the pool puts
  // the first new vertex at 15.
  int vfirst = obj->vertex_count - int(p->vertices - obj->vertices.data());
  int nfirst = obj->normal_count - int(p->normals - obj->normals.data());
  for (int f = 0; f < count; f++) {
    float sum[3] = {0, 0, 0};
    for (int c : t[f].v) {
      const IsoVertex &x = v[c];
      obj->vertices[obj->vertex_count++] = Vertex{x.x, x.y, x.z, x.value, level, nullptr, 0};
      obj->normals[obj->normal_count++] = Vector{x.nx, x.ny, x.nz};
      sum[0] += x.nx, sum[1] += x.ny, sum[2] += x.nz;
    }
    int at = p->index_used;
    int *q = p->index.data() + at;
    int vi = vfirst + 3 * f, ni = nfirst + 3 * f;
    // Index layout per facet: three normal indices, three vertex indices, then a -1 terminator.
    // normal_list and vertex_list point into it.
    q[0] = ni, q[1] = ni + 1, q[2] = ni + 2, q[3] = vi, q[4] = vi + 1, q[5] = vi + 2, q[6] = -1;
    p->index_used = at + 7;
    Facet &facet = p->facets[p->facet_count++];
    facet.normal_list = at;
    facet.vertex_list = at + 3;
    facet.material = material;
    facet.value = facet_value;
    // The facet normal is the plain mean of the three vertex normals and is not renormalised.
    for (int c = 0; c < 3; c++)
      facet.normal[c] = sum[c] / 3;
  }
  p->vertex_count += int(points);
  p->normal_count += int(points);
  return true;
}

bool float_channel(const DataSet &d, int channel)
{
  // True when comp_data[channel] can be handed to the extractor as it stands. Otherwise the values
  // are gathered one by one through channel_value.
  return d.file_kind != 1 && channel >= 0 && channel <= d.ncomp && channel < MAX_SLOTS &&
         d.comp_data[channel];
}

// Position along an axis of n points of full-grid index idx, scaled by s.
float axis_position(float s, int idx, int n)
{
  // Maps index 0..n-1 onto -s..s. With n = 5, idx = 1, s = 1: 2*1/4 - 1 = -0.5. A single point
  // sits at 0.
  return n < 2 ? 0.0f : s * (2.0f * float(idx) / float(n - 1) - 1.0f);
}

} // namespace

int gen_3D(Object *obj)
{
  std::vector<float> levels = gen_contour_levels(obj);
  if (levels.empty())
    return 0;
  const DataSet &d = obj->cur_data;
  // Element data skips the grid path entirely.
  if (d.is_pfile)
    return gen_3D_elements(obj);
  if (d.nz < 2) {
    std::fputs("Can't do with 2d data...\n", stderr);
    return 0;
  }
  const int size[3] = {d.nx, d.ny, d.nz};
  const int *selection[3] = {d.axis_x, d.axis_y, d.axis_z};
  GenRange r[3];
  for (int a = 0; a < 3; a++) {
    // Each axis needs at least two selected points to give one layer of cells.
    r[a] = gen_axis_range(selection[a], size[a]);
    if (r[a].count < 2) {
      std::fprintf(stderr, "gen_3D: the %s axis selection %d..%d leaves no cells in 0..%d\n",
                   AXIS_NAMES[a], selection[a][0], selection[a][1], size[a] - 1);
      return 0;
    }
  }
  const int cx = r[0].count, cy = r[1].count, cz = r[2].count;
  const long points = long(cx) * cy * cz;
  // The source arrays can be used directly only when every axis selects its full size.
  const bool whole = r[0].count == d.nx && r[1].count == d.ny && r[2].count == d.nz;
  auto selected = [&](long q) { // selected point number -> full-grid point number
    // Decodes q = i + cx*(j + cy*k) and then applies each axis's first and step. With cx = 3, cy =
    // 2 and q = 7: i = 1, j = 0, k = 1.
    long i = q % cx, j = (q / cx) % cy, k = q / (long(cx) * cy);
    return long(d.nx) * (long(d.ny) * (r[2].first + k * r[2].step) + r[1].first + j * r[1].step) +
           r[0].first + i * r[0].step;
  };
  // Values and colours: the arrays themselves when the whole grid of floats is used.
  std::vector<float> value_copy, colour_copy, coord_copy[3], axis_table[3];
  IsoGrid g;
  g.nx = cx, g.ny = cy, g.nz = cz;
  auto channel_array = [&](int channel, std::vector<float> *copy) -> const float * {
    if (whole && float_channel(d, channel))
      return d.comp_data[channel];
    copy->resize(size_t(points));
    for (long q = 0; q < points; q++)
      (*copy)[size_t(q)] = channel_value(d, channel, whole ? q : selected(q));
    return copy->data();
  };
  g.values = channel_array(obj->dchannel, &value_copy);
  // With the colour channel equal to the data channel, no colour array is passed, and a crossing's
  // colour is its level.
  obj->polys.level_materials = obj->cchannel == obj->dchannel;
  if (!obj->polys.level_materials)
    g.colours = channel_array(obj->cchannel, &colour_copy);
  // Positions: the coordinate arrays (copied for a part of the grid), else index positions
  // with the aspect of the selected point counts.
  const float *coords[3] = {d.coord_x, d.coord_y, d.coord_z};
  const float **per_point[3] = {&g.X, &g.Y, &g.Z};
  // Picks the axis with the most selected points. Ties go to the later axis: counts 10, 10, 5 give
  // axis 1.
  int dominant = cx > cy && cx > cz ? 0 : cy > cz ? 1 : 2;
  for (int a = 0; a < 3; a++) {
    if (coords[a]) {
      if (whole) {
        *per_point[a] = coords[a];
      } else {
        coord_copy[a].resize(size_t(points));
        for (long q = 0; q < points; q++)
          coord_copy[a][size_t(q)] = coords[a][selected(q)];
        *per_point[a] = coord_copy[a].data();
      }
      continue;
    }
    // The dominant axis spans -1..1 and the others shrink in proportion to their point counts: 20,
    // 10, 10 points give scales 1, 0.5, 0.5. Positions use full-grid indices, so a sub-range keeps
    // its place inside the full extent.
    float s = a == dominant ? 1.0f : float(r[a].count) / float(r[dominant].count);
    axis_table[a].resize(size_t(r[a].count));
    for (int m = 0; m < r[a].count; m++)
      axis_table[a][size_t(m)] = axis_position(s, r[a].first + m * r[a].step, size[a]);
    g.axis[a] = axis_table[a].data();
  }

  // Built once, so the slab split and the buffers carry over from level to level.
  Extractor extractor(g);
  bool said = false;
  for (size_t l = 0; l < levels.size(); l++) {
    LevelOutput out;
    if (!extractor.run(levels[l], &out))
      break;
    normalise_normals(out.vertices, out.vertex_count);
    // Welding happens after the slab outputs are joined, so it also merges vertices duplicated
    // along slab boundaries.
    if (!weld(out.vertices, out.triangles, &out.vertex_count, &out.triangle_count, WELD_TOLERANCE,
              1, 0)) {
      std::fprintf(stderr, "gen_3D: level %g left out\n", double(levels[l]));
      break;
    }
    int material = level_material(int(l), &said);
    // The facet value carries the level only when colours follow the levels; otherwise it is 0.
    float value = obj->polys.level_materials ? levels[l] : 0.0f;
    if (!append_triangles(obj, out.vertices, out.triangles, out.triangle_count, material, value,
                          levels[l]))
      break;
    if (sig_intr)
      break;
  }
  // Returns 1 even when a level broke off the loop; the levels appended before it stay in polys.
  return 1;
}

int gen_3D_elements(Object *obj)
{
  std::vector<float> levels = gen_contour_levels(obj);
  const DataSet &d = obj->cur_data;
  if (levels.empty() || !d.elements || d.element_count < 1 || !d.coord_x || !d.coord_y ||
      !d.coord_z)
    return 0;
  obj->polys.level_materials = obj->cchannel == obj->dchannel;
  // Each brick goes through facet_3D as a one-cell 2x2x2 grid, with positions given per corner, so
  // the axis tables are cleared.
  IsoState *s = &iso_3D;
  s->k_first = 0, s->k_last = -1;
  for (const float *&a : s->axis)
    a = nullptr;
  if (!init_3D(s, nullptr, nullptr, std::max(MAX_VERTEX, 1), std::max(MAX_FACET, 1))) {
    reset_3D(s);
    return 0;
  }
  bool said = false;
  for (size_t l = 0; l < levels.size() && !sig_intr; l++) {
    // All bricks of a level append to the same buffers, so the weld afterwards can merge crossings
    // on faces that neighbouring bricks share.
    s->vertex_count = s->triangle_count = 0;
    bool refused = false;
    for (int e = 0; e < d.element_count && !refused; e++) {
      const Element &el = d.elements[e];
      // Only element types FIRST_BRICK..LAST_BRICK that have a node list are extracted; every
      // other element is skipped.
      if (el.type < FIRST_BRICK || el.type > LAST_BRICK || !el.node_list)
        continue;
      float x[8], y[8], z[8], v[8], c[8];
      bool inside = true;
      for (int k = 0; k < 8; k++) {
        int node = el.node_list[BRICK_CORNER_NODE[k]];
        // A brick with a node outside 0..node_count-1 is skipped whole, not partly.
        if (node < 0 || node >= d.node_count) {
          inside = false;
          break;
        }
        x[k] = d.coord_x[node], y[k] = d.coord_y[node], z[k] = d.coord_z[node];
        v[k] = channel_value(d, obj->dchannel, node);
        c[k] = channel_value(d, obj->cchannel, node);
      }
      if (!inside)
        continue;
      const float *colours = obj->polys.level_materials ? nullptr : c;
      int result = facet_3D(s, 2, 2, 2, v, colours, &levels[l], 1, x, y, z, 1, 0, nullptr, nullptr);
      while (result == 0) {
        if (!grow_3D(s, true)) {
          refused = true;
          break;
        }
        result = facet_3D(s, 2, 2, 2, v, colours, &levels[l], 1, x, y, z, 1, 1, nullptr, nullptr);
      }
      // A negative result (the tables could not be had) also stops this level and breaks off the
      // remaining ones.
      refused = refused || result < 0;
    }
    if (refused) {
      std::fprintf(stderr, "gen_3D: no memory for the isosurface\n");
      break;
    }
    normalise_normals(s->vertices, s->vertex_count);
    if (!weld(s->vertices, s->triangles, &s->vertex_count, &s->triangle_count, WELD_TOLERANCE, 1,
              0))
      break;
    int material = level_material(int(l), &said);
    float value = obj->polys.level_materials ? levels[l] : 0.0f;
    bool appended = true;
    // Stops at the first vertex, normal or facet that cannot be added; the facets added before it
    // stay.
    for (int t = 0; t < s->triangle_count && appended; t++) {
      int vi[3], ni[3];
      for (int m = 0; m < 3; m++) {
        const IsoVertex &p = s->vertices[s->triangles[t].v[m]];
        vi[m] = add_vertex(obj, &obj->polys, Vertex{p.x, p.y, p.z, p.value, levels[l], nullptr, 0});
        ni[m] = add_normal(obj, &obj->polys, Vector{p.nx, p.ny, p.nz});
        appended = appended && vi[m] >= 0 && ni[m] >= 0;
      }
      appended = appended && add_facet(obj, &obj->polys, vi, ni, 3, value, material, nullptr) >= 0;
    }
    if (!appended)
      break;
  }
  reset_3D(s);
  Polygons *p = &obj->polys;
  // gen_normals runs over every facet in polys, including those from earlier calls, using the
  // object's smooth_angle.
  gen_normals(p->vertices, p->normals, p->facets.data(), p->index.data(), p->vertex_count,
              p->normal_count, p->facet_count, 1, obj->smooth_angle);
  return 1;
}
