// Every allocation of a reader or generator failing in turn, with the out-of-memory dialogue
// answered "continue": each run must leave its object consistent (refused and as it was, or
// complete), and the sanitizer builds check that nothing leaks or is touched after it is freed.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "data/data.h"
#include "fileio/fileio.h"
#include "geometry_fixture.h"
#include "zel/zel_test_util.h"

namespace {

std::string be_floats(const std::vector<float> &v)
{
  std::string s;
  for (float f : v) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    const char b[4] = {char(w >> 24), char(w >> 16), char(w >> 8), char(w)};
    s.append(b, 4);
  }
  return s;
}

// A 3 x 2 x 2 grid of two components and two steps.
std::string small_grid()
{
  std::vector<float> v;
  for (int n = 0; n < 3 * 2 * 2 * 2 * 2; n++)
    v.push_back(float(n % 7) - 2.5f);
  return "t\n3 2 2 2 2 0\ns0\n" + be_floats({v.begin(), v.begin() + 24}) + "s1\n" +
         be_floats({v.begin() + 24, v.end()});
}

// A 4 x 3 run-length RGB picture: every row one repeated run and one literal run.
std::string small_rgb()
{
  std::string h(512, '\0');
  auto put16 = [&](size_t at, unsigned v) { h[at] = char(v >> 8), h[at + 1] = char(v); };
  put16(0, 474);
  h[2] = 1, h[3] = 1;
  put16(4, 3), put16(6, 4), put16(8, 3), put16(10, 3);
  const int rows = 9;
  std::string runs, starts, lengths;
  for (int r = 0; r < rows; r++) {
    std::string row = {char(2), char(10 * r), char(0x82), char(r), char(r + 1), char(0)};
    auto put32 = [](std::string *s, uint32_t v) {
      const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
      s->append(b, 4);
    };
    put32(&starts, uint32_t(512 + 8 * rows + runs.size()));
    put32(&lengths, uint32_t(row.size()));
    runs += row;
  }
  return h + starts + lengths + runs;
}

// Every index of a set names a vertex and a normal it holds; counts within capacities.
void expect_pools_consistent(const Object &o)
{
  ASSERT_LE(o.vertex_count, o.vertex_capacity);
  ASSERT_LE(o.normal_count, o.normal_capacity);
  for (const Polygons *p : {&o.polys, &o.polys2}) {
    ASSERT_LE(p->facet_count, p->facet_capacity);
    ASSERT_LE(p->index_used, p->index_capacity);
    ASSERT_LE(p->vertex_count, o.vertex_count);
    for (int f = 0; f < p->facet_count; f++) {
      const Facet &fa = p->facets[f];
      int k = fa.vertex_list;
      ASSERT_GE(k, 0);
      for (; k < p->index_used && p->index[k] >= 0; k++)
        ASSERT_LT(p->index[k], p->vertex_count) << "facet " << f;
      ASSERT_LT(k, p->index_used) << "facet " << f << " has no end mark";
      for (k = fa.normal_list; k < fa.vertex_list; k++)
        ASSERT_LT(p->index[k], p->normal_count) << "facet " << f;
    }
  }
}

// Data of a grid object: either what it held before, untouched, or the whole new data.
struct DataShot {
  const float *c1;
  int ncomp, nx, steps;
  explicit DataShot(const Object &o)
      : c1(o.data.comp_data[1]), ncomp(o.data.ncomp), nx(o.data.nx), steps(o.step_count)
  {
  }
  bool operator==(const DataShot &b) const
  {
    return c1 == b.c1 && ncomp == b.ncomp && nx == b.nx && steps == b.steps;
  }
};

void expect_data_whole(const Object &o, int ncomp, int nx, int steps)
{
  const DataSet &d = o.data;
  ASSERT_EQ(d.ncomp, ncomp);
  ASSERT_EQ(d.nx, nx);
  ASSERT_EQ(o.step_count, steps);
  long n = long(d.nx) * d.ny * d.nz * o.step_count;
  for (int c = 0; c <= d.ncomp; c++) {
    ASSERT_NE(d.comp_data[c], nullptr) << c;
    for (long i = 0; i < n; i++)
      ASSERT_TRUE(d.comp_data[c][i] >= -1e-5f && d.comp_data[c][i] <= 1.00001f) << c << " " << i;
  }
}

// Runs `setup` and then `run` once to count the allocations run makes, then again for each of
// them with that one failing; `check` sees the result of every run.
void for_every_failure(const std::function<void()> &setup, const std::function<int()> &run,
                       const std::function<void(int ok, long n)> &check)
{
  setup();
  mem_fail_allocation(0);
  int ok = run();
  long needed = mem_fail_allocation(0);
  ASSERT_EQ(ok, 1);
  ASSERT_GT(needed, 0);
  for (long n = 1; n <= needed; n++) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(needed) + " fails");
    setup();
    ZelFdCapture dialogue(2);
    mem_fail_allocation(n);
    ok = run();
    mem_fail_allocation(0);
    std::string said = dialogue.finish();
    EXPECT_NE(said.find("Unable to allocate"), std::string::npos) << said;
    check(ok, n);
    if (testing::Test::HasFatalFailure())
      return;
  }
}

} // namespace

TEST(AllocationFailure, GridReaderKeepsTheObjectWholeOrAsItWas)
{
  zel_test_open();
  const std::string first = "t\n2 1 1 1 1 0\ns\n" + be_floats({1.0f, 2.0f}), grid = small_grid();
  Object &o = objs[1];
  DataShot before(o);
  for_every_failure(
      [&] {
        default_scene();
        o.steps_last = 1;
        FILE *f = FOpenMemory(first.data(), first.size());
        ZelFdCapture quiet(2);
        ASSERT_EQ(read_data(&o, f), 1);
        FClose(f);
        before = DataShot(o);
      },
      [&] {
        FILE *f = FOpenMemory(grid.data(), grid.size());
        int ok = read_data(&o, f);
        FClose(f);
        return ok;
      },
      [&](int ok, long) {
        if (ok)
          expect_data_whole(o, 2, 3, 2);
        else
          EXPECT_TRUE(DataShot(o) == before);
      });
  free_object(&o);
}

TEST(AllocationFailure, RgbReaderKeepsTheObjectWholeOrAsItWas)
{
  zel_test_open();
  std::string path = testing::TempDir() + "alloc_fail_small.rgb";
  {
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::string bytes = small_rgb();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  Object &o = objs[1];
  DataShot before(o);
  for_every_failure(
      [&] {
        default_scene();
        load_grid(&o, 5, 5, 1, [](int i, int, int) { return 0.1f * float(i); });
        before = DataShot(o);
      },
      [&] { return read_image_file(&o, path.c_str(), 0, 0); },
      [&](int ok, long) {
        if (ok)
          expect_data_whole(o, 3, 4, 1);
        else
          EXPECT_TRUE(DataShot(o) == before);
      });
  free_object(&o);
  std::remove(path.c_str());
}

TEST(AllocationFailure, SurfaceAndBandsLeaveConsistentPools)
{
  auto field = [](int i, int j, int) {
    return 0.5f + 0.45f * std::sin(0.9f * float(i)) * std::cos(0.7f * float(j));
  };
  Object *o = nullptr;
  for_every_failure(
      [&] {
        o = grid_object(40, 30, 1, field);
        o->surface.contours.count = 5;
      },
      [&] { return gen_2D(o, 0); }, [&](int, long) { expect_pools_consistent(*o); });
  for_every_failure(
      [&] {
        o = grid_object(40, 30, 1, field);
        o->surface.contours.count = 5;
        ASSERT_EQ(gen_2D(o, 0), 1);
        object_place_polys2(o, o->vertex_count, o->normal_count);
      },
      [&] { return gen_cont_areas(o); }, [&](int, long) { expect_pools_consistent(*o); });
  free_object(o);
}
