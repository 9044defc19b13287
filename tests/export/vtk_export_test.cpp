// VTK XML export of grids and polygons, read back with VTK's own XML readers: counts, bounds,
// positions and arrays against the data files they were loaded from; step series with their
// collection; requests that are refused and leave nothing behind.
#include "core/tavix.h"
#include "data/data.h"
#include "elements/elements.h"
#include "export/export.h"
#include "export/save.h"
#include "geometry/geometry.h"
#include "render/render.h"
#include "zel/zel_test_util.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One data set as VTK read it: the records of vtk_dump.py by their first word ("point:NAME"
// and "cell:NAME" for arrays).
struct Dump {
  // file is the step file named in a collection, and kind is the VTK data set class. rec maps each
  // record's first word, or "point:NAME" and "cell:NAME" for arrays, to its numbers. types keeps
  // each array's type.
  std::string file, kind;
  std::map<std::string, std::vector<double>> rec;
  std::map<std::string, std::string> types;
  bool has(const std::string &key) const { return rec.count(key) != 0; }
  // A missing record is reported as a failure. A static empty vector is returned, so the reference
  // stays valid.
  const std::vector<double> &at(const std::string &key) const
  {
    static const std::vector<double> none;
    auto it = rec.find(key);
    EXPECT_TRUE(it != rec.end()) << "no record " << key << " in " << file;
    return it == rec.end() ? none : it->second;
  }
  // Returns the record's first number, for example 16 from "points 16 ...". It is -1 when the
  // record is missing or empty.
  int count(const std::string &key) const
  {
    const auto &v = at(key);
    return v.empty() ? -1 : int(v[0]);
  }
};

// The data sets of a VTK file or of every file of a .pvd collection; empty when VTK's Python
// bindings are missing (*missing set) or the dump failed.
std::vector<Dump> vtk_dump(const std::string &path, bool *missing)
{
  // Runs the dump script on path and reads all of its output. Exit status 1 is taken to mean the
  // VTK bindings are missing.
  std::vector<Dump> out;
  std::string cmd = "/usr/bin/python3 " TAVIX_VTK_DUMP " '" + path + "'";
  FILE *p = popen(cmd.c_str(), "r");
  if (!p)
    return out;
  std::string text;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
    text.append(buf, n);
  int rc = pclose(p);
  *missing = WIFEXITED(rc) && WEXITSTATUS(rc) == 1;
  EXPECT_EQ(rc, 0) << "vtk_dump.py failed on " << path;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string key;
    in >> key;
    // A new data set starts at each "file" line. It also starts at a "kind" line when the current
    // set already has a kind. A "file" followed by its "kind" therefore stays in one set, and a
    // lone .vti starts its set at "kind".
    if (key == "file" || (key == "kind" && (out.empty() || !out.back().kind.empty()))) {
      if (out.empty() || !out.back().kind.empty())
        out.emplace_back();
    }
    // Records that come before any file or kind line go into a first set.
    if (out.empty())
      out.emplace_back();
    Dump &d = out.back();
    if (key == "file") {
      in >> d.file;
      continue;
    }
    if (key == "kind") {
      in >> d.kind;
      continue;
    }
    // Array lines carry name, type and component count before the values. The count is read and
    // dropped, and the key becomes "point:comp1" and the like.
    if (key == "point" || key == "cell") {
      std::string name, type;
      int comps;
      in >> name >> type >> comps;
      key += ":" + name;
      d.types[key] = type;
    }
    // Every number after the key is kept in order, for example "dims 4 3 2" gives 4, 3 and 2.
    std::vector<double> &v = d.rec[key];
    double x;
    while (in >> x)
      v.push_back(x);
  }
  return out;
}

// Skips the test when the bindings are missing, and otherwise requires at least one data set.
// missing_##var is declared per use, so one test can dump twice under different names.
#define DUMP_OR_SKIP(var, path)                                                                  \
  bool missing_##var = false;                                                                    \
  std::vector<Dump> var = vtk_dump(path, &missing_##var);                                        \
  if (missing_##var)                                                                             \
    GTEST_SKIP() << "VTK's Python bindings are not available (python3-vtk9)";                   \
  ASSERT_FALSE(var.empty())

// Reverses the float's in-memory bytes, which gives big-endian order on a little-endian host.
void put_be_float(FILE *f, float v)
{
  unsigned char b[4];
  std::memcpy(b, &v, 4);
  unsigned char r[4] = {b[3], b[2], b[1], b[0]};
  std::fwrite(r, 1, 4, f);
}

// The value of component c (1..) at point p of file step s in the grids written below.
float grid_value(int c, int s, long p)
{
  // Each component, step and point gets its own value. For example c 2, s 1, p 4 gives 20 - 3 + 1
  // + 1.5 = 19.5, since 4 % 3 is 1.
  return float(c) * 10.0f - float(s) * 3.0f + 0.25f * float(p) + (p % 3 == 1 ? 1.5f : 0.0f);
}

class VtkExport : public ::testing::Test {
protected:
  // Each test starts from a fresh scene and its own temporary directory. Objects that still hold
  // frames from an earlier test are freed before default_scene.
  void SetUp() override
  {
    zel_test_open();
    elm_initialize();
    read_polys_hook = read_polys;
    gra_generators.gen_2D = gen_2D;
    gra_generators.gen_3D = gen_3D;
    gra_generators.gen_poly = gen_poly;
    gra_generators.gen_balls = gen_balls;
    for (Object &o : objs)
      if (o.frame_count > 0)
        free_object(&o);
    default_scene();
    sig_intr = 0;
    char tmpl[] = "/tmp/vtk_export_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string path(const std::string &name) const { return dir + "/" + name; }

  // A float grid file of nx x ny x nz points, `comps` components from grid_value and `steps`
  // steps; with coords, a curvilinear grid at those point coordinates (x, y, z triples).
  std::string write_grid(int nx, int ny, int nz, int comps, int steps,
                         const std::vector<float> &coords = {})
  {
    // The header is a title line, then nx ny nz comps steps, then 1 when coordinates follow. The
    // coordinates are written once, before the steps. Each step writes "step s" and then the
    // components from comps down to 1, each over all n points.
    std::string name = path("g.dat");
    FILE *f = std::fopen(name.c_str(), "wb");
    std::fprintf(f, "test grid\n%d %d %d %d %d %d\n", nx, ny, nz, comps, steps,
                 coords.empty() ? 0 : 1);
    for (float c : coords)
      put_be_float(f, c);
    long n = long(nx) * ny * nz;
    for (int s = 0; s < steps; s++) {
      std::fprintf(f, "step %d\n", s);
      for (int c = comps; c >= 1; c--)
        for (long p = 0; p < n; p++)
          put_be_float(f, grid_value(c, s, p));
    }
    std::fclose(f);
    return name;
  }

  // Object 1 loaded from `file` with the stored steps first..last by inc, shown and changed.
  Object *load(const std::string &file, int is_pfile = 0, int file_kind = 0, int first = 0,
               int last = 0, int inc = 1)
  {
    Object *o = &objs[1];
    std::snprintf(o->file_name, sizeof o->file_name, "%s", file.c_str());
    o->data.is_pfile = is_pfile;
    o->data.file_kind = file_kind;
    o->steps_first = first, o->steps_last = last, o->steps_inc = inc;
    testing::internal::CaptureStderr();
    // The loader's messages are captured so they only show when loading fails.
    int ok = load_object_files(o, 1);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ok, 1) << said;
    // The object is marked loaded, changed and shown, so the exporters treat it as current.
    o->must_load = 0;
    o->changed = 1;
    o->display_on = 1;
    return o;
  }

  SaveRequest request(const std::string &name, std::vector<int> channels, int first = 0,
                      int last = 0, int inc = 1)
  {
    // Every request targets object 1 in the native format, with the file inside the test's
    // directory.
    SaveRequest r;
    r.object = 1;
    r.channels = std::move(channels);
    r.first = first, r.last = last, r.inc = inc;
    r.filename = path(name);
    r.format = SAVE_FORMAT_NATIVE;
    return r;
  }

  std::string dir;
};

// Values of component c (0: magnitude of 1..ncomp as the loader takes it) of step s.
void expect_grid_values(const std::vector<double> &got, int c, int s, int ncomp, long n)
{
  ASSERT_EQ(long(got.size()), n);
  for (long p = 0; p < n; p++) {
    double want = grid_value(c, s, p);
    // Component 0 is the magnitude: the absolute value for one component, otherwise the Euclidean
    // norm. The tolerance grows with the size of the value.
    if (c == 0) {
      double sum = 0;
      for (int k = 1; k <= ncomp; k++)
        sum += double(grid_value(k, s, p)) * grid_value(k, s, p);
      want = ncomp == 1 ? std::fabs(double(grid_value(1, s, p))) : std::sqrt(sum);
    }
    EXPECT_NEAR(got[size_t(p)], want, 1e-4 * (1 + std::fabs(want))) << "c " << c << " p " << p;
  }
}

TEST_F(VtkExport, RegularGridIsImageDataOfTheSelectedStepAndChannels)
{
  // This loads 2 components and steps 0 to 2, then asks for step 1 and channel 2 alone. The bounds
  // run from 0 to dims-1 at unit spacing, and 24 is 4x3x2.
  load(write_grid(4, 3, 2, 2, 3), 0, 0, 0, 2, 1);
  SaveRequest r = request("g.vti", {2}, 1, 1);
  ASSERT_EQ(save_vtk_grid(r), 1);
  DUMP_OR_SKIP(d, r.filename);
  const Dump &g = d[0];
  EXPECT_EQ(g.kind, "vtkImageData");
  EXPECT_EQ(g.at("dims"), (std::vector<double>{4, 3, 2}));
  EXPECT_EQ(g.at("origin"), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(g.at("spacing"), (std::vector<double>{1, 1, 1}));
  EXPECT_EQ(g.at("bounds"), (std::vector<double>{0, 3, 0, 2, 0, 1}));
  EXPECT_FALSE(g.has("point:comp1")); // not selected
  EXPECT_EQ(g.types.at("point:comp2"), "float");
  expect_grid_values(g.at("point:comp2"), 2, 1, 2, 24);
  // Three-dimensional: the magnitude is the norm of both components.
  expect_grid_values(g.at("point:magnitude"), 0, 1, 2, 24);
}

TEST_F(VtkExport, SeveralStepsMakeOneFilePerStepAndACollection)
{
  load(write_grid(3, 3, 1, 1, 3), 0, 0, 0, 2, 1);
  // Steps 0 to 2 by 2 give steps 0 and 2 only. Each step file is named after the .pvd base and the
  // stored step number.
  SaveRequest r = request("run.pvd", {1}, 0, 2, 2);
  ASSERT_EQ(save_vtk_grid(r), 1);
  EXPECT_TRUE(fs::exists(path("run_0.vti")));
  EXPECT_TRUE(fs::exists(path("run_2.vti")));
  EXPECT_FALSE(fs::exists(path("run_1.vti")));
  DUMP_OR_SKIP(d, r.filename);
  ASSERT_EQ(d.size(), 2u);
  for (size_t k = 0; k < 2; k++) {
    int step = int(2 * k);
    EXPECT_EQ(d[k].file, "run_" + std::to_string(step) + ".vti");
    EXPECT_EQ(d[k].at("step"), (std::vector<double>{double(step)}));
    expect_grid_values(d[k].at("point:comp1"), 1, step, 1, 9);
    // One component: the magnitude is its absolute value.
    expect_grid_values(d[k].at("point:magnitude"), 0, step, 1, 9);
  }
}

TEST_F(VtkExport, CurvilinearGridKeepsItsCoordinatesInDataUnits)
{
  const int nx = 3, ny = 2, nz = 2;
  std::vector<float> coords;
  // x varies fastest, then y, then z, which is the order the dumped xyz is compared in.
  for (int k = 0; k < nz; k++)
    for (int j = 0; j < ny; j++)
      for (int i = 0; i < nx; i++) {
        coords.push_back(10.0f + 1.5f * float(i) + 0.1f * float(j));
        coords.push_back(-5.0f + 2.0f * float(j) + 0.2f * float(k * i));
        coords.push_back(100.0f + 3.0f * float(k) - 0.5f * float(i));
      }
  load(write_grid(nx, ny, nz, 1, 1, coords));
  SaveRequest r = request("c.vts", {1});
  ASSERT_EQ(save_vtk_grid(r), 1);
  DUMP_OR_SKIP(d, r.filename);
  EXPECT_EQ(d[0].kind, "vtkStructuredGrid");
  EXPECT_EQ(d[0].at("dims"), (std::vector<double>{3, 2, 2}));
  const auto &xyz = d[0].at("xyz");
  ASSERT_EQ(xyz.size(), coords.size());
  for (size_t i = 0; i < xyz.size(); i++)
    EXPECT_NEAR(xyz[i], coords[i], 1e-4) << i;
  expect_grid_values(d[0].at("point:comp1"), 1, 0, 1, nx * ny * nz);
}

TEST_F(VtkExport, ByteGridIsOneByteArray)
{
  std::string name = path("b.5x4x3");
  // 60 bytes fill 5x4x3, and the formula keeps neighbouring bytes different.
  std::vector<unsigned char> bytes(60);
  for (size_t p = 0; p < bytes.size(); p++)
    bytes[p] = (unsigned char)((p * 37 + 11) % 256);
  FILE *f = std::fopen(name.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  Object *o = &objs[1];
  // The grid size comes from the file name before loading. A byte grid is written as one
  // unsigned_char array with no magnitude.
  ASSERT_EQ(read_byte_size(nullptr, name.c_str(), &o->data.nx, &o->data.ny, &o->data.nz), 1);
  load(name, 0, 1);
  SaveRequest r = request("b.vti", {1});
  ASSERT_EQ(save_vtk_grid(r), 1);
  DUMP_OR_SKIP(d, r.filename);
  EXPECT_EQ(d[0].at("dims"), (std::vector<double>{5, 4, 3}));
  EXPECT_EQ(d[0].types.at("point:comp1"), "unsigned_char");
  EXPECT_FALSE(d[0].has("point:magnitude"));
  const auto &got = d[0].at("point:comp1");
  ASSERT_EQ(got.size(), bytes.size());
  for (size_t p = 0; p < bytes.size(); p++)
    EXPECT_EQ(got[p], bytes[p]) << p;
}

TEST_F(VtkExport, RefusedRequestsSayWhyAndWriteNothing)
{
  // Loads steps 0 and 1, so a request for both is a series.
  load(write_grid(3, 3, 1, 1, 2), 0, 0, 0, 1, 1);
  const std::string existing = path("keep.vti");
  { std::ofstream(existing) << "old"; }
  struct Case {
    const char *what;
    std::function<int()> save;
    std::string name, message;
  };
  std::vector<Case> cases = {
      {"unwritable path", [&] { return save_vtk_grid(request("no/such/dir/g.vti", {1})); },
       path("no/such/dir/g.vti"), "Unable to open file"},
      {"several steps without .pvd", [&] { return save_vtk_grid(request("two.vti", {1}, 0, 1)); },
       path("two.vti"), "must end in .pvd"},
      {"series into an unwritable directory",
       [&] { return save_vtk_grid(request("no/dir/s.pvd", {1}, 0, 1)); }, path("no/dir/s.pvd"),
       "Unable to open file"},
      {"a volume display has no polygons", [&] {
         objs[1].dtype = DTYPE_VOLUME;
         int ok = save_vtk_poly(request("v.vtp", {1}));
         objs[1].dtype = DTYPE_SURFACE;
         return ok;
       },
       path("v.vtp"), "object 1 has no polygons to write"},
      {"interrupted", [&] {
         sig_intr = 1;
         int ok = save_vtk_grid(request("i.vti", {1}));
         sig_intr = 0;
         return ok;
       },
       path("i.vti"), "interrupted"},
      {"object not in use", [&] {
         SaveRequest r = request("keep.vti", {1});
         r.object = 7;
         return save_vtk_grid(r);
       },
       existing, "object 7 is not in use"},
  };
  for (const Case &c : cases) {
    testing::internal::CaptureStderr();
    // Every case must return 0, print exactly one line that contains its message, and leave its
    // target absent.
    EXPECT_EQ(c.save(), 0) << c.what;
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(c.message), std::string::npos) << c.what << ": " << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << c.what << ": " << said;
    if (c.name != existing) {
      EXPECT_FALSE(fs::exists(c.name)) << c.what;
    }
  }
  std::ifstream in(existing);
  std::string kept;
  in >> kept;
  EXPECT_EQ(kept, "old");
  // Only g.dat and keep.vti may remain: no partial or step files.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2)
      << "only the grid file and the untouched file";
}

TEST_F(VtkExport, GridSurfaceIsPolyDataInDataCoordinatesWithGridValues)
{
  // A 4x4x1 grid as a surface has 16 points and 3x3 cells of two triangles each, 18 polygons.
  Object *o = load(write_grid(4, 4, 1, 1, 1));
  SaveRequest r = request("s.vtp", {1});
  ASSERT_EQ(save_vtk_poly(r), 1);
  // changed is still 1 after the save.
  EXPECT_EQ(o->changed, 1) << "the display follows the frame's time again";
  DUMP_OR_SKIP(d, r.filename);
  const Dump &s = d[0];
  EXPECT_EQ(s.kind, "vtkPolyData");
  EXPECT_EQ(s.count("points"), 16);
  EXPECT_EQ(s.count("polys"), 18);
  EXPECT_EQ(s.count("lines"), 0);
  const auto &xyz = s.at("xyz");
  ASSERT_EQ(xyz.size(), 48u);
  // Height: the normalised value at z scale 1, back in data units (half the largest extent, 3).
  float lo = o->data.comp_min[1], hi = o->data.comp_max[1];
  for (int p = 0; p < 16; p++) {
    EXPECT_NEAR(xyz[size_t(3 * p)], p % 4, 1e-5);
    EXPECT_NEAR(xyz[size_t(3 * p + 1)], p / 4, 1e-5);
    // The test's comment gives the height's scale as 3, and its half, 1.5, multiplies the value
    // normalised between the component's min and max. x and y are the grid indices p % 4 and p /
    // 4.
    EXPECT_NEAR(xyz[size_t(3 * p + 2)], 1.5 * (grid_value(1, 0, p) - lo) / (hi - lo), 1e-4);
  }
  expect_grid_values(s.at("point:comp1"), 1, 0, 1, 16);
  EXPECT_FALSE(s.has("point:value"));
  EXPECT_EQ(s.at("cell:material"), std::vector<double>(18, 0.0));
}

TEST_F(VtkExport, PolygonFileFacetsBecomeVertsLinesAndPolysOrAtomsAndBonds)
{
  // Four nodes; a triangle (material 2), a line (1) and a point (5), one component.
  std::string name = path("m.poly");
  FILE *f = std::fopen(name.c_str(), "w");
  // The header says 4 nodes, 3 facets, then "1 1 0". Each facet line gives the material, the
  // corner count and the node indices. The node values 7, -1, 0.5 and 4 come last.
  std::fprintf(f, "4 3 1 1 0\n0 0 0\n2 0 0\n0 1 0\n2 1 1\n"
                  "2 3 0 1 2\n1 2 2 3\n5 1 3\n"
                  "7\n-1\n0.5\n4\n");
  std::fclose(f);
  const std::vector<double> nodes = {0, 0, 0, 2, 0, 0, 0, 1, 0, 2, 1, 1};
  struct Case {
    int dtype;
    std::vector<double> verts, lines, polys, materials; // size and corners per cell
  };
  const Case cases[] = {
      {DTYPE_SURFACE, {1, 3}, {2, 2, 3}, {3, 0, 1, 2}, {5, 1, 2}},
      // An atom facet: the atom, and a bond to each atom that follows it.
      {DTYPE_BALLS, {1, 0, 1, 2, 1, 3}, {2, 0, 1, 2, 0, 2, 2, 2, 3}, {}, {2, 1, 5, 2, 2, 1}},
  };
  for (const Case &c : cases) {
    Object *o = load(name, 1);
    o->dtype = c.dtype;
    SaveRequest r = request("m.vtp", {1});
    ASSERT_EQ(save_vtk_poly(r), 1) << c.dtype;
    DUMP_OR_SKIP(d, r.filename);
    const Dump &m = d[0];
    ASSERT_EQ(m.at("xyz").size(), nodes.size());
    for (size_t i = 0; i < nodes.size(); i++)
      EXPECT_NEAR(m.at("xyz")[i], nodes[i], 1e-5) << c.dtype << " " << i;
    // Each cell record starts with its cell count, which is dropped here.
    auto cells = [&](const char *kind) {
      std::vector<double> v = m.at(kind);
      return std::vector<double>(v.begin() + 1, v.end());
    };
    EXPECT_EQ(cells("verts"), c.verts) << c.dtype;
    EXPECT_EQ(cells("lines"), c.lines) << c.dtype;
    EXPECT_EQ(cells("polys"), c.polys) << c.dtype;
    // Cells are numbered verts, lines, polys, the materials with them.
    EXPECT_EQ(m.at("cell:material"), c.materials) << c.dtype;
    // The points are the nodes: their values in physical units.
    const std::vector<double> values = {7, -1, 0.5, 4};
    ASSERT_EQ(m.at("point:comp1").size(), 4u);
    for (size_t i = 0; i < 4; i++) {
      EXPECT_NEAR(m.at("point:comp1")[i], values[i], 1e-5);
      EXPECT_NEAR(m.at("point:magnitude")[i], std::fabs(values[i]), 1e-5);
    }
  }
}

TEST_F(VtkExport, IsosurfaceSeriesCarriesNormalisedPointValues)
{
  // A sphere-like field that grows with the step: each step gives its own surface.
  const int n = 8;
  std::string name = path("iso.dat");
  FILE *f = std::fopen(name.c_str(), "wb");
  std::fprintf(f, "iso\n%d %d %d 1 2 0\n", n, n, n);
  for (int s = 0; s < 2; s++) {
    std::fprintf(f, "step %d\n", s);
    for (int k = 0; k < n; k++)
      for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++)
          put_be_float(f, std::sqrt(float((i - 3.5) * (i - 3.5) + (j - 3.5) * (j - 3.5) +
                                          (k - 3.5) * (k - 3.5))) +
                              float(s));
    }
  std::fclose(f);
  Object *o = load(name, 0, 0, 0, 1, 1);
  o->dtype = DTYPE_ISOSURFACE;
  SaveRequest r = request("iso.pvd", {1}, 0, 1);
  ASSERT_EQ(save_vtk_poly(r), 1);
  DUMP_OR_SKIP(d, r.filename);
  ASSERT_EQ(d.size(), 2u);
  int points[2];
  for (size_t k = 0; k < 2; k++) {
    points[k] = d[k].count("points");
    EXPECT_GT(points[k], 0);
    EXPECT_GT(d[k].count("polys"), 0);
    EXPECT_FALSE(d[k].has("point:magnitude")) << "isosurface points are not grid points";
    const auto &v = d[k].at("point:value");
    ASSERT_EQ(int(v.size()), points[k]);
    // Point values are normalised into [0, 1]. The bounds stay inside 0..7, the grid's index
    // range.
    for (double x : v)
      EXPECT_TRUE(x >= -1e-6 && x <= 1 + 1e-6) << x;
    EXPECT_EQ(int(d[k].at("point:size").size()), points[k]);
    const auto &b = d[k].at("bounds");
    for (int a = 0; a < 3; a++) {
      EXPECT_GE(b[size_t(2 * a)], -1e-4);
      EXPECT_LE(b[size_t(2 * a + 1)], 7 + 1e-4);
    }
  }
  EXPECT_NE(points[0], points[1]) << "each step is regenerated";
}

TEST_F(VtkExport, SaveCommandWritesTheChosenChannelsAndSteps)
{
  // The static registers the save command only once, even when this test runs more than once in a
  // process.
  static int registered = fun_cmd_save(0, nullptr);
  (void)registered;
  Object *o = load(write_grid(3, 2, 2, 3, 3), 0, 0, 0, 2, 1);
  // Both xy planes as surfaces: as many vertices as grid points, but not the grid's points.
  o->data.plane_xy[0] = 0, o->data.plane_xy[1] = 1, o->data.plane_xy[2] = 1;
  // Object 1 becomes the only current object, with -1 ending the list.
  anim.cur_objects[0] = 1, anim.cur_objects[1] = -1;
  testing::internal::CaptureStderr();
  // -t 0 -1 1 covers all 3 stored steps. The third command has no -t, takes every step, and is
  // refused because its name is not .pvd.
  zel_test_run("save -k vtkgrid -c 1,3 -t 0 -1 1 " + path("out.pvd") + "\n" +
               "save -k vtkpoly -t 1 1 1 " + path("s.vtp") + "\n" +
               "save -k vtkgrid " + path("all.vti") + "\n");
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("3 time steps selected: the name must end in .pvd"), std::string::npos)
      << said;
  EXPECT_FALSE(fs::exists(path("all.vti"))) << said;
  DUMP_OR_SKIP(grid, path("out.pvd"));
  ASSERT_EQ(grid.size(), 3u);
  for (int s = 0; s < 3; s++) {
    const Dump &g = grid[size_t(s)];
    EXPECT_EQ(g.file, "out_" + std::to_string(s) + ".vti");
    expect_grid_values(g.at("point:comp1"), 1, s, 3, 12);
    expect_grid_values(g.at("point:comp3"), 3, s, 3, 12);
    EXPECT_FALSE(g.has("point:comp2"));
  }
  DUMP_OR_SKIP(poly, path("s.vtp"));
  // The two xy planes of the 3x2x2 grid give 12 vertices and 2x(2x1 cells x 2 triangles), 8
  // polygons.
  EXPECT_EQ(poly[0].count("points"), 12);
  EXPECT_EQ(poly[0].count("polys"), 8);
  EXPECT_TRUE(poly[0].has("point:value"));
  EXPECT_FALSE(poly[0].has("point:magnitude"));
}

} // namespace
