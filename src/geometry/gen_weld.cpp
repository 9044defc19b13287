// geometry/gen_weld.cpp -- merging extractor vertices that lie within a tolerance of each
// other, dropping the triangles that merging flattens, and the heap sort of float keys.
#include "geometry/gen_iso.h"
#include "geometry/geometry.h"

#include "core/mem.h"
#include "core/tavix.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

// A work array through the mem_ helpers, not cleared (every entry is written before use);
// size() is 0 when the allocation was refused.
template <class T> class WorkArray {
public:
  explicit WorkArray(long n)
      : p_(n > 0 ? static_cast<T *>(mem_malloc(n * long(sizeof(T)))) : nullptr), n_(p_ ? n : 0)
  {
  }
  ~WorkArray()
  {
    if (p_)
      mem_free(p_);
  }
  WorkArray(const WorkArray &) = delete;
  WorkArray &operator=(const WorkArray &) = delete;
  T &operator[](long i) { return p_[i]; }
  const T &operator[](long i) const { return p_[i]; }
  T *data() { return p_; }
  T *begin() { return p_; }
  T *end() { return p_ + n_; }
  int size() const { return int(n_); }

private:
  T *p_;
  long n_;
};

// Cells of the spatial hash are this many tolerances wide: a point's neighbourhood then
// touches one cell along most axes, and a cell still holds only a few surface points.
constexpr double CELL_TOLERANCES = 16.0;
constexpr double CELL_LIMIT = 1e15; // cell numbers beyond this are clamped (no overflow)

struct CellKey {
  int64_t x, y, z;
  bool operator==(const CellKey &o) const { return x == o.x && y == o.y && z == o.z; }
};

int64_t cell_of(double c, double width)
{
  double q = std::floor(c / width);
  return int64_t(std::clamp(q, -CELL_LIMIT, CELL_LIMIT));
}

uint64_t hash_key(const CellKey &k)
{
  uint64_t h = uint64_t(k.x) * 0x9E3779B97F4A7C15ULL;
  h ^= uint64_t(k.y) * 0xC2B2AE3D27D4EB4FULL + (h << 6) + (h >> 2);
  h ^= uint64_t(k.z) * 0x165667B19E3779F9ULL + (h << 6) + (h >> 2);
  return h ^ (h >> 29);
}

template <class V> bool finite_vertex(const V &v)
{
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

int table_size_for(long n)
{
  long size = 16;
  while (size < 2 * n && size < (1L << 30))
    size <<= 1;
  return int(size);
}

int find_root(WorkArray<int> &parent, int i)
{
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

// Whether b is merged into a (or a into b) under the tolerance: both their distances from the
// origin and their separation stay within it.
template <class V> bool close_enough(const V &a, const V &b, float da, float db, float tolerance)
{
  if (std::fabs(da - db) > tolerance)
    return false;
  float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz <= tolerance * tolerance;
}

// Finds which vertices each vertex represents: rep[i] is i for a representative, else the
// representative it merges into. Returns false when the work arrays cannot be had.
template <class V>
bool find_representatives(const V *v, int n, float tolerance, WorkArray<int> &rep)
{
  WorkArray<float> dist(n);
  WorkArray<int> parent(n), next(n);
  const int table_size = table_size_for(n);
  WorkArray<int> table(table_size);
  if (dist.size() != n || parent.size() != n || next.size() != n || table.size() != table_size)
    return false;
  const double width = tolerance > 0 ? CELL_TOLERANCES * double(tolerance) : 1.0;
  const unsigned mask = unsigned(table_size - 1);
  std::fill(table.begin(), table.end(), -1);
  auto key_of = [&](int i, int dx, int dy, int dz) {
    double t = double(tolerance);
    return CellKey{cell_of(v[i].x + dx * t, width), cell_of(v[i].y + dy * t, width),
                   cell_of(v[i].z + dz * t, width)};
  };
  // The table slot of a cell: its chain head, or the empty slot where it would go.
  auto slot_of = [&](const CellKey &k) {
    unsigned s = unsigned(hash_key(k)) & mask;
    while (table[int(s)] >= 0 && !(key_of(table[int(s)], 0, 0, 0) == k))
      s = (s + 1) & mask;
    return int(s);
  };
  for (int i = 0; i < n; i++) {
    parent[i] = i;
    next[i] = -1;
    dist[i] = std::sqrt(v[i].x * v[i].x + v[i].y * v[i].y + v[i].z * v[i].z);
    if (!finite_vertex(v[i]))
      continue;
    int s = slot_of(key_of(i, 0, 0, 0));
    next[i] = table[s];
    table[s] = i;
  }
  // Join every close pair: the cells the point's neighbourhood touches hold them.
  for (int i = 0; i < n; i++) {
    if (!finite_vertex(v[i]))
      continue;
    CellKey lo = key_of(i, -1, -1, -1), hi = key_of(i, 1, 1, 1);
    for (int64_t cz = lo.z; cz <= hi.z; cz++)
      for (int64_t cy = lo.y; cy <= hi.y; cy++)
        for (int64_t cx = lo.x; cx <= hi.x; cx++) {
          int s = slot_of(CellKey{cx, cy, cz});
          for (int j = table[s]; j >= 0; j = next[j])
            if (j > i && close_enough(v[i], v[j], dist[i], dist[j], tolerance)) {
              int a = find_root(parent, i), b = find_root(parent, j);
              if (a != b)
                parent[std::max(a, b)] = std::min(a, b);
            }
        }
  }
  // Within each group of joined vertices, in order of distance (ties by index), a vertex
  // that still represents itself takes every later one within the tolerance that does too.
  WorkArray<int> start(n + 1), members(n);
  if (start.size() != n + 1 || members.size() != n)
    return false;
  std::fill(start.begin(), start.end(), 0);
  for (int i = 0; i < n; i++) {
    rep[i] = i;
    next[i] = find_root(parent, i); // the chains are done with: next holds the roots now
    start[next[i] + 1]++;
  }
  for (int i = 0; i < n; i++)
    start[i + 1] += start[i];
  for (int i = 0; i < n; i++)
    members[start[next[i]]++] = i;
  for (int r = n; r > 0; r--)
    start[r] = start[r - 1];
  start[0] = 0;
  for (int r = 0; r < n; r++) {
    int first = start[r], last = start[r + 1];
    if (last - first < 2)
      continue;
    int *m = members.data() + first;
    std::sort(m, m + (last - first),
              [&](int a, int b) { return dist[a] < dist[b] || (dist[a] == dist[b] && a < b); });
    for (int x = 0; x < last - first; x++) {
      if (rep[m[x]] != m[x])
        continue;
      for (int y = x + 1; y < last - first; y++)
        if (rep[m[y]] == m[y] && close_enough(v[m[x]], v[m[y]], dist[m[x]], dist[m[y]], tolerance))
          rep[m[y]] = m[x];
    }
  }
  return true;
}

// A triangle's corners turned so that the smallest index comes first.
void canonical(const IsoTriangle &t, int out[3])
{
  int s = t.v[0] <= t.v[1] && t.v[0] <= t.v[2] ? 0 : t.v[1] <= t.v[2] ? 1 : 2;
  for (int m = 0; m < 3; m++)
    out[m] = t.v[(s + m) % 3];
}

// Marks pairs of triangles on the same three vertices facing opposite ways; each triangle
// pairs with the earliest unpaired one of the other way round. False without work arrays.
void mark_opposite_pairs(const IsoTriangle *t, int nt, const WorkArray<char> &dropped,
                         WorkArray<char> &pair, WorkArray<int> &table, WorkArray<int> &next)
{
  const int table_size = table.size();
  std::fill(table.begin(), table.end(), -1);
  const unsigned mask = unsigned(table_size - 1);
  auto same_set = [&](int a, int b) {
    int ca[3], cb[3];
    canonical(t[a], ca);
    canonical(t[b], cb);
    return ca[0] == cb[0] &&
           ((ca[1] == cb[1] && ca[2] == cb[2]) || (ca[1] == cb[2] && ca[2] == cb[1]));
  };
  for (int i = 0; i < nt; i++) {
    if (dropped[i])
      continue;
    int c[3];
    canonical(t[i], c);
    int lo = std::min(c[1], c[2]), hi = std::max(c[1], c[2]);
    uint64_t h = hash_key(CellKey{c[0], lo, hi});
    unsigned s = unsigned(h) & mask;
    while (table[int(s)] >= 0 && !same_set(table[int(s)], i))
      s = (s + 1) & mask;
    int match = -1;
    for (int u = table[int(s)]; u >= 0; u = next[u]) {
      int cu[3];
      canonical(t[u], cu);
      if (!pair[u] && cu[1] == c[2] && cu[2] == c[1])
        match = u; // the chain runs from the newest: the last found is the earliest
    }
    if (match >= 0) {
      pair[match] = pair[i] = 1;
      continue;
    }
    next[i] = table[int(s)];
    table[int(s)] = i;
  }
}

} // namespace

int weld(IsoVertex *vertices, IsoTriangle *triangles, int *vertex_count, int *triangle_count,
         float tolerance, int drop_degenerate, int base)
{
  const int n = *vertex_count, nt = *triangle_count;
  if (n < 2 || nt < 2)
    return 1;
  WorkArray<int> rep(n), number(n);
  WorkArray<char> dropped(nt), pair(nt);
  // The pairing's arrays are taken before anything changes, so a refusal leaves all as it was.
  const int pair_table = drop_degenerate ? table_size_for(nt) : 0;
  WorkArray<int> pair_heads(pair_table), pair_next(drop_degenerate ? nt : 0);
  if (rep.size() != n || number.size() != n || dropped.size() != nt || pair.size() != nt ||
      pair_heads.size() != pair_table || pair_next.size() != (drop_degenerate ? nt : 0) ||
      !find_representatives(vertices, n, tolerance, rep)) {
    std::fprintf(stderr, "weld: no memory to weld %d vertices\n", n);
    return 0;
  }
  std::fill(dropped.begin(), dropped.end(), 0);
  std::fill(pair.begin(), pair.end(), 0);
  int kept = 0;
  for (int i = 0; i < n; i++)
    if (rep[i] == i)
      number[i] = kept++;
  for (int i = 0; i < n; i++)
    if (rep[i] != i)
      number[i] = number[rep[i]];
  for (int i = 0; i < n; i++)
    if (rep[i] == i)
      vertices[number[i]] = vertices[i];
  for (int t = 0; t < nt; t++) {
    IsoTriangle &tri = triangles[t];
    for (int &c : tri.v)
      if (c - base >= 0 && c - base < n)
        c = number[c - base] + base;
    if (!drop_degenerate)
      continue;
    bool inside = true;
    for (int c : tri.v)
      inside = inside && c - base >= 0 && c - base < kept;
    if (!inside)
      continue;
    const IsoVertex &a = vertices[tri.v[0] - base], &b = vertices[tri.v[1] - base],
                    &c = vertices[tri.v[2] - base];
    float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    float vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    float cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
    dropped[t] = cx == 0 && cy == 0 && cz == 0;
  }
  if (drop_degenerate)
    mark_opposite_pairs(triangles, nt, dropped, pair, pair_heads, pair_next);
  int out = 0;
  for (int t = 0; t < nt; t++)
    if (!dropped[t] && !pair[t])
      triangles[out++] = triangles[t];
  *vertex_count = kept;
  *triangle_count = out;
  return 1;
}

int weld0(Vertex *vertices, Facet *facets, int *index, int vertex_count, int facet_count,
          float tolerance, int *welded, int *pointers)
{
  *welded = *pointers = 0;
  if (vertex_count < 2 || facet_count < 2)
    return 1;
  WorkArray<int> rep(vertex_count);
  if (rep.size() != vertex_count || !find_representatives(vertices, vertex_count, tolerance, rep)) {
    std::fprintf(stderr, "weld: no memory to weld %d vertices; nothing changed\n", vertex_count);
    return 0;
  }
  for (int i = 0; i < vertex_count; i++)
    if (rep[i] != i)
      (*welded)++;
  if (*welded == 0)
    return 1;
  // Each representative's facet list grows once, by the corners that will name it, before
  // any corner changes: a refusal then leaves the object as it was.
  WorkArray<int> extra(vertex_count);
  if (extra.size() != vertex_count) {
    *welded = 0;
    std::fprintf(stderr, "weld: no memory to weld %d vertices; nothing changed\n", vertex_count);
    return 0;
  }
  std::fill(extra.begin(), extra.end(), 0);
  for (int f = 0; f < facet_count; f++)
    for (const int *c = index + facets[f].vertex_list; *c >= 0; c++)
      if (*c < vertex_count && rep[*c] != *c)
        extra[rep[*c]]++;
  for (int r = 0; r < vertex_count; r++) {
    if (extra[r] == 0)
      continue;
    Vertex &v = vertices[r];
    int *list = static_cast<int *>(
        mem_realloc(v.facet_list, (long(v.facet_list_count) + extra[r]) * long(sizeof(int))));
    if (!list) {
      *welded = 0;
      std::fprintf(stderr, "weld: no memory for the facet lists; nothing changed\n");
      return 0;
    }
    v.facet_list = list;
    extra[r] = v.facet_list_count; // from here on: the facets listed before welding
  }
  for (int f = 0; f < facet_count; f++)
    for (int *c = index + facets[f].vertex_list; *c >= 0; c++) {
      if (*c >= vertex_count || rep[*c] == *c)
        continue;
      Vertex &r = vertices[rep[*c]];
      int before = extra[rep[*c]];
      *c = rep[*c];
      (*pointers)++;
      // f is listed when it was before welding, or was just added for another of its corners.
      bool listed = r.facet_list_count > before && r.facet_list[r.facet_list_count - 1] == f;
      for (int e = 0; e < before && !listed; e++)
        listed = r.facet_list[e] == f;
      if (!listed)
        r.facet_list[r.facet_list_count++] = f;
    }
  return 1;
}

void sort(int n, float *keys, int *index)
{
  auto sift = [&](int root, int end) {
    while (2 * root + 1 < end) {
      int child = 2 * root + 1;
      if (child + 1 < end && keys[child + 1] > keys[child])
        child++;
      if (!(keys[child] > keys[root]))
        return;
      std::swap(keys[root], keys[child]);
      if (index)
        std::swap(index[root], index[child]);
      root = child;
    }
  };
  for (int i = n / 2 - 1; i >= 0; i--)
    sift(i, n);
  for (int end = n - 1; end > 0; end--) {
    std::swap(keys[0], keys[end]);
    if (index)
      std::swap(index[0], index[end]);
    sift(0, end);
  }
}
