// Welding a 1-million-vertex triangle soup (a sphere centred on the origin, where every vertex
// lies at nearly one distance from it, and random triangles) and smoothing a 1-million-triangle
// welded sphere with a 40-degree crease angle. A Python peer reads the same vertices from the
// files written here and runs vtkCleanPolyData (point merging at the same tolerance) and
// vtkPolyDataNormals (feature angle 40, splitting on) on one thread, in the same run.
#include <benchmark/benchmark.h>

#include "core/mem.h"
#include "core/tavix.h"
#include "geometry/geometry.h"

#include "peer.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Passed to the peer as its first argument, ahead of the tolerance and the four scratch paths.
constexpr int VTK_RUNS = 3;
// The same merge distance goes to weld0 and, through std::to_string, to the peer. std::to_string
// prints six decimals, so 1e-4 reaches the peer as "0.000100".
constexpr float TOLERANCE = 1e-4f;

std::string scratch(const char *name)
{
  // The process id keeps the scratch files of two simultaneous benchmark runs apart. vtk_times
  // removes the files once the peer has finished.
  return "/tmp/tavix_bench_weld_" + std::to_string(getpid()) + "_" + name;
}

// Corners of an nlat by nlon latitude-longitude sphere: cell (i, j) gives two triangles.
void sphere_point(int i, int j, int nlat, int nlon, float out[3])
{
  // t runs from 0 at i = 0 to pi at i = nlat. Taking j modulo nlon makes the seam column j = nlon
  // give exactly p = 0, so the seam corners match the j = 0 corners bit for bit and welding can
  // merge them.
  double t = M_PI * i / nlat, p = 2 * M_PI * (j % nlon) / nlon;
  out[0] = float(std::sin(t) * std::cos(p));
  out[1] = float(std::sin(t) * std::sin(p));
  out[2] = float(std::cos(t));
}

// A soup: three vertices per triangle, no sharing.
struct Soup {
  std::vector<float> xyz;
};

Soup sphere_soup(int nlat, int nlon)
{
  Soup s;
  // Six corners per cell, three floats each, gives 18 floats per cell.
  s.xyz.reserve(size_t(nlat) * nlon * 18);
  for (int i = 0; i < nlat; i++)
    for (int j = 0; j < nlon; j++) {
      float a[3], b[3], c[3], d[3];
      sphere_point(i, j, nlat, nlon, a);
      sphere_point(i, j + 1, nlat, nlon, b);
      sphere_point(i + 1, j + 1, nlat, nlon, c);
      sphere_point(i + 1, j, nlat, nlon, d);
      // Two triangles per cell, a-b-c and a-c-d. Every corner is copied, so one sphere point
      // appears up to six times with identical coordinates. At the poles sin(t) is 0, which
      // collapses a and b to one point.
      for (const float *p : {a, b, c, a, c, d})
        s.xyz.insert(s.xyz.end(), p, p + 3);
    }
  return s;
}

Soup random_soup(long vertices)
{
  Soup s;
  // A fixed seed gives every run, and the file the peer reads, the same coordinates.
  uint32_t x = 12345;
  s.xyz.resize(size_t(vertices) * 3);
  for (float &v : s.xyz) {
    // A linear congruential step whose modulus 2^32 comes from unsigned wraparound.
    x = x * 1664525u + 1013904223u;
    // The top 24 bits are divided by 2^24 to give [0, 1), then mapped to [-1, 1). For example, x
    // >> 8 = 2^23 yields 0.
    v = float(x >> 8) / float(1 << 24) * 2 - 1;
  }
  return s;
}

// Writes raw native-order floats with no header. If the file cannot be opened, nothing is written
// and no error is reported.
void write_floats(const std::string &path, const std::vector<float> &v)
{
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f) {
    std::fwrite(v.data(), sizeof(float), v.size(), f);
    std::fclose(f);
  }
}

const Soup &soup(int which)
{
  // Both soups are built once, on the first call. The sphere has 289 * 577 * 6 = 1 000 518
  // vertices and the random soup 1 000 002; both are multiples of three, so every triangle is
  // complete.
  static Soup sphere = sphere_soup(289, 577), random = random_soup(1000002);
  return which == 0 ? sphere : random;
}

// Polygon-file pools over a soup: vertices with their own facet lists (through the mem_
// helpers, as the loader keeps them), one normal per corner.
struct Pools {
  Pools() = default;
  // Not copyable, because each vertex owns its facet_list allocation and a copy would free the
  // same lists twice.
  Pools(const Pools &) = delete;
  Pools &operator=(const Pools &) = delete;
  ~Pools() { release(); }
  void release()
  {
    // Called by build and by the destructor, so rebuilding the pools releases the previous lists
    // first.
    for (Vertex &v : vertices)
      if (v.facet_list)
        mem_free(v.facet_list);
    vertices.clear();
  }
  std::vector<Vertex> vertices;
  std::vector<Facet> facets;
  // Seven ints per facet: three normal indices, three vertex indices and a -1 terminator.
  std::vector<int> index;
  std::vector<Vector> normals;
};

void build(Pools *p, const std::vector<float> &xyz, const std::vector<int> &corners)
{
  int nv = int(xyz.size() / 3), nf = int(corners.size() / 3);
  p->release();
  p->vertices.assign(size_t(nv), Vertex{});
  p->facets.assign(size_t(nf), Facet{});
  p->index.resize(size_t(nf) * 7);
  p->normals.assign(size_t(nf) * 3, Vector{0, 0, 0});
  // Counting the corners first lets each vertex's facet list be allocated at exactly its final
  // size.
  std::vector<int> count(size_t(nv), 0);
  for (int c : corners)
    count[size_t(c)]++;
  for (int v = 0; v < nv; v++) {
    Vertex &x = p->vertices[size_t(v)];
    x.x = xyz[3 * size_t(v)], x.y = xyz[3 * size_t(v) + 1], x.z = xyz[3 * size_t(v) + 2];
    // A vertex no corner uses keeps a null list, which release skips.
    x.facet_list = count[size_t(v)] > 0
                       ? static_cast<int *>(mem_malloc(long(count[size_t(v)]) * long(sizeof(int))))
                       : nullptr;
    x.facet_list_count = 0;
  }
  for (int f = 0; f < nf; f++) {
    Facet &fa = p->facets[size_t(f)];
    // Both fields are offsets into index. For example, facet 2 has its normal indices at 14..16,
    // its vertex indices at 17..19 and -1 at 20.
    fa.normal_list = 7 * f, fa.vertex_list = 7 * f + 3, fa.material = 0;
    for (int k = 0; k < 3; k++) {
      int v = corners[3 * size_t(f) + size_t(k)];
      // The normal index is the corner number 3f + k, so each corner has its own normal slot.
      p->index[7 * size_t(f) + size_t(k)] = 3 * f + k;
      p->index[7 * size_t(f) + 3 + size_t(k)] = v;
      Vertex &x = p->vertices[size_t(v)];
      x.facet_list[x.facet_list_count++] = f;
    }
    p->index[7 * size_t(f) + 6] = -1;
  }
}

void BM_weld(benchmark::State &st)
{
  const Soup &s = soup(int(st.range(0)));
  // The identity corner list makes every soup vertex a separate corner, so nothing is shared
  // before the weld.
  std::vector<int> corners(s.xyz.size() / 3);
  for (size_t i = 0; i < corners.size(); i++)
    corners[i] = int(i);
  Pools p;
  int welded = 0, pointers = 0;
  for (auto _ : st) {
    st.PauseTiming();
    // The pools are rebuilt outside the timed region on every iteration. Each timed weld0 call
    // therefore starts from freshly built pools, and only the weld is measured.
    build(&p, s.xyz, corners);
    st.ResumeTiming();
    weld0(p.vertices.data(), p.facets.data(), p.index.data(), int(p.vertices.size()),
          int(p.facets.size()), TOLERANCE, &welded, &pointers);
  }
  st.counters["vertices"] = double(corners.size());
  // Holds the count from the last iteration.
  st.counters["welded"] = welded;
  st.SetLabel(st.range(0) == 0 ? "sphere soup" : "random soup");
}

// The welded sphere of 1 million triangles: 500 by 1000 cells.
struct Mesh {
  std::vector<float> xyz;
  std::vector<int> corners;
};

const Mesh &sphere_mesh()
{
  static Mesh m = [] {
    Mesh r;
    const int nlat = 500, nlon = 1000;
    // Rows 0..nlat give 501 * 1000 points; each pole row repeats one point 1000 times.
    for (int i = 0; i <= nlat; i++)
      for (int j = 0; j < nlon; j++) {
        float p[3];
        sphere_point(i, j, nlat, nlon, p);
        r.xyz.insert(r.xyz.end(), p, p + 3);
      }
    // j is wrapped so the last column's triangles reuse the first column's vertices, closing the
    // seam.
    auto at = [&](int i, int j) { return i * nlon + j % nlon; };
    for (int i = 0; i < nlat; i++)
      for (int j = 0; j < nlon; j++)
        for (int c :
             {at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i + 1, j)})
          r.corners.push_back(c);
    return r;
  }();
  return m;
}

void BM_smoothshade(benchmark::State &st)
{
  const Mesh &m = sphere_mesh();
  Pools p;
  // Built once. Every timed gen_normals call works on the same pools.
  build(&p, m.xyz, m.corners);
  for (auto _ : st)
    gen_normals(p.vertices.data(), p.normals.data(), p.facets.data(), p.index.data(),
                int(p.vertices.size()), int(p.normals.size()), int(p.facets.size()), 1, 40);
  st.counters["triangles"] = double(p.facets.size());
  st.SetLabel("1 thread");
}

const std::map<std::string, BenchPeerTime> &vtk_times()
{
  // Runs once for all three BM_vtk benchmarks: write the files, run the peer, then delete the
  // files. The files are deleted even when the peer failed.
  static std::map<std::string, BenchPeerTime> times = [] {
    std::string a = scratch("sphere"), b = scratch("random"), c = scratch("mesh_xyz"),
                d = scratch("mesh_tri");
    write_floats(a, soup(0).xyz);
    write_floats(b, soup(1).xyz);
    write_floats(c, sphere_mesh().xyz);
    FILE *f = std::fopen(d.c_str(), "wb");
    if (f) {
      std::fwrite(sphere_mesh().corners.data(), sizeof(int), sphere_mesh().corners.size(), f);
      std::fclose(f);
    }
    auto t = bench_peer_times(std::string("/usr/bin/python3 ") + TAVIX_VTK_WELD + " " +
                              std::to_string(VTK_RUNS) + " " + std::to_string(TOLERANCE) + " " + a +
                              " " + b + " " + c + " " + d);
    for (const std::string &s : {a, b, c, d})
      std::remove(s.c_str());
    return t;
  }();
  return times;
}

void BM_vtk(benchmark::State &st, const char *name)
{
  // A name missing from the map means the peer did not run or printed no line for that operation.
  auto it = vtk_times().find(name);
  for (auto _ : st) {
    if (it == vtk_times().end()) {
      st.SkipWithError("VTK is not available (python3-vtk9)");
      return;
    }
    // The peer's wall seconds become this iteration's manual time.
    st.SetIterationTime(it->second.wall);
  }
  st.SetLabel("1 thread");
}

// Argument 0 selects the sphere soup, argument 1 the random soup.
BENCHMARK(BM_weld)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_smoothshade)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_vtk, clean_sphere_soup, "clean_sphere")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_vtk, clean_random_soup, "clean_random")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_vtk, normals_sphere_mesh, "normals_sphere")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

} // namespace

BENCHMARK_MAIN();
