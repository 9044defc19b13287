// Data files of an object's channels: the grid file read back by dfile and by an independent
// reader, the byte grids beside numpy's scaling, the element file read back by pfile, progress,
// and refusals that leave an existing file as it was.
#include "elements/elements_fixture.h"
#include "export/save.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void append_be(std::string *out, float v)
{
  uint32_t w;
  std::memcpy(&w, &v, 4);
  for (int b = 3; b >= 0; b--)
    *out += char((w >> (8 * b)) & 255);
}

// A grid file of nf components and nt steps; value(c, t, p) for component c at point p.
template <class F>
std::string grid_text(int nx, int ny, int nz, int nf, int nt, F value, bool curvilinear = false)
{
  std::string s = "test grid\n" + std::to_string(nx) + " " + std::to_string(ny) + " " +
                  std::to_string(nz) + " " + std::to_string(nf) + " " + std::to_string(nt) +
                  (curvilinear ? " 1\n" : " 0\n");
  long n = long(nx) * ny * nz;
  if (curvilinear) // a sheared, stretched grid
    for (long p = 0; p < n; p++) {
      float i = float(p % nx), j = float(p / nx % ny), k = float(p / nx / ny);
      append_be(&s, 3.0f * i + 0.5f * j + 10.0f);
      append_be(&s, 2.0f * j - 7.0f);
      append_be(&s, 0.25f * k + 0.1f * i);
    }
  for (int t = 0; t < nt; t++) {
    s += "step " + std::to_string(t) + "\n";
    for (int c = nf; c >= 1; c--)
      for (long p = 0; p < n; p++)
        append_be(&s, value(c, t, p));
  }
  return s;
}

std::string slurp(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class DataSave : public testing::Test {
protected:
  void SetUp() override
  {
    element_scene();
    for (int i = 2; i <= 5; i++)
      default_object(&objs[i], 1);
    dir_ = testing::TempDir() + "data_save_" + std::to_string(getpid()) + "_" +
           testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    std::filesystem::create_directories(dir_);
    save_progress_hook = nullptr;
  }
  void TearDown() override
  {
    save_progress_hook = nullptr;
    std::filesystem::remove_all(dir_);
  }

  std::string path(const char *name) const { return dir_ + name; }

  // Loads the grid (or element) file into objs[index] with all its steps.
  void load(int index, const std::string &file, int steps, bool elements = false)
  {
    Object &o = objs[index];
    object_set_file_name(&o, file.c_str());
    o.data.is_pfile = elements;
    o.steps_first = 0, o.steps_inc = 1, o.steps_last = steps - 1;
    o.must_load = 1;
    ZelFdCapture cap(2);
    int ok = load_object_files(&o, index);
    std::string err = cap.finish();
    ASSERT_EQ(ok, 1) << err;
  }

  // Runs save_data with the error stream captured into err_.
  int save(int object, int format, std::vector<int> channels, int first, int last, int inc,
           const std::string &file)
  {
    SaveRequest r;
    r.object = object;
    r.kind = SAVE_KIND_DATA;
    r.format = format;
    r.channels = std::move(channels);
    r.first = first, r.last = last, r.inc = inc;
    r.filename = file;
    ZelFdCapture cap(2);
    int ok = save_data(r);
    err_ = cap.finish();
    return ok;
  }

  // The independent reader's verdict.
  static std::string python(const std::string &args)
  {
    std::string out = testing::TempDir() + "data_reader_" + std::to_string(getpid()) + ".txt";
    std::string cmd = "/usr/bin/python3 " TAVIX_TEST_SOURCE_DIR "/export/data_reader.py " + args +
                      " >" + out + " 2>&1";
    std::system(cmd.c_str());
    std::string text = slurp(out);
    std::remove(out.c_str());
    return text;
  }

  std::string dir_, err_;
};

float wave(int c, int t, long p)
{
  return float(c) * 100.0f + float(t) * 10.0f + std::sin(0.7f * float(p)) * 3.0f - 20.0f;
}

// The 4x3x2 grid with channels 1 and 3 at steps 0, 2, 4: the size line and three step blocks,
// channel 3 before channel 1, in physical units; read back by dfile and by numpy.
TEST_F(DataSave, NativeGridHoldsTheSelectedChannelsAndSteps)
{
  std::string src = path("src.grid"), out = path("out.grid");
  std::ofstream(src, std::ios::binary) << grid_text(4, 3, 2, 3, 5, wave);
  load(1, src, 5);
  ASSERT_EQ(save(1, SAVE_FORMAT_NATIVE, {1, 3}, 0, 4, 2, out), 1) << err_;

  std::string bytes = slurp(out);
  std::string head = "generated save file\n4 3 2 2 3 0\nTimestep 0\n";
  ASSERT_EQ(bytes.substr(0, head.size()), head);
  EXPECT_EQ(bytes.size(), head.size() + 3 * 2 * 24 * 4 + 2 * std::string("Timestep 2\n").size());
  EXPECT_NE(bytes.find("Timestep 4\n"), std::string::npos);
  EXPECT_EQ(python("native " + src + " " + out + " 1,3 0,2,4"), "ok\n");

  load(2, out, 3);
  const Object &a = objs[1], &b = objs[2];
  ASSERT_EQ(b.data.ncomp, 2);
  ASSERT_EQ(b.step_count, 3);
  for (int k = 0; k < 3; k++)
    for (int j = 0; j < 2; j++)
      for (long p = 0; p < 24; p++) {
        int c = j == 0 ? 1 : 3;
        double want = physical(a, c, 2 * k * 24 + p), got = physical(b, j + 1, k * 24 + p);
        ASSERT_NEAR(got, want, 1e-4 * std::abs(want) + 1e-4) << "step " << 2 * k << " channel " << c;
      }
}

// A curvilinear grid keeps its coordinates: dfile reads back the same grid.
TEST_F(DataSave, CurvilinearGridReadsBackTheSameGrid)
{
  std::string src = path("curvi.grid"), out = path("curvi.out");
  std::ofstream(src, std::ios::binary) << grid_text(5, 4, 2, 2, 1, wave, true);
  load(1, src, 1);
  ASSERT_EQ(save(1, SAVE_FORMAT_NATIVE, {1, 2}, 0, 0, 1, out), 1) << err_;
  EXPECT_EQ(python("native " + src + " " + out + " 1,2 0"), "ok\n");
  load(2, out, 1);
  const DataSet &a = objs[1].data, &b = objs[2].data;
  ASSERT_NE(b.coord_x, nullptr);
  EXPECT_FLOAT_EQ(b.x_min, a.x_min);
  EXPECT_FLOAT_EQ(b.z_max, a.z_max);
  for (long p = 0; p < 40; p++) {
    ASSERT_NEAR(b.coord_x[p], a.coord_x[p], 1e-5);
    ASSERT_NEAR(b.coord_y[p], a.coord_y[p], 1e-5);
    ASSERT_NEAR(b.coord_z[p], a.coord_z[p], 1e-5);
  }
}

// Raw Byte takes channel 1 when it is selected, else the magnitude; 3xSize+Byte puts the size
// first. numpy's (v - min) / (max - min) * 255 over the stored steps is the reference.
TEST_F(DataSave, ByteFormatsMatchNumpyScaling)
{
  std::string src = path("bytes.grid");
  std::ofstream(src, std::ios::binary) << grid_text(6, 5, 3, 3, 2, wave);
  load(1, src, 2);
  struct Case {
    int format;
    std::vector<int> channels;
    int step, reference_channel;
  } cases[] = {
      {SAVE_FORMAT_BYTE, {1, 2}, 0, 1},
      {SAVE_FORMAT_BYTE, {2}, 0, 0},
      {SAVE_FORMAT_SIZEBYTE, {1}, 1, 1},
      {SAVE_FORMAT_SIZEBYTE, {3}, 1, 0},
  };
  for (const Case &c : cases) {
    std::string out = path("bytes.out");
    ASSERT_EQ(save(1, c.format, c.channels, c.step, c.step, 1, out), 1) << err_;
    std::string args = "byte " + src + " " + out + " " + std::to_string(c.reference_channel) +
                       " " + std::to_string(c.step) +
                       (c.format == SAVE_FORMAT_SIZEBYTE ? " 1" : " 0");
    EXPECT_EQ(python(args), "ok\n") << args;
  }
}

// Stored values outside 0..1 (a range fixed narrower than the data) become 0 and 255.
TEST_F(DataSave, ByteValuesOutsideTheRangeAreClamped)
{
  std::string src = path("clamp.grid"), out = path("clamp.out");
  std::ofstream(src, std::ios::binary) << grid_text(4, 1, 1, 1, 1, wave);
  load(1, src, 1);
  float *v = objs[1].data.comp_data[1];
  v[0] = -0.5f, v[1] = 1.7f, v[2] = 0.5f, v[3] = std::nanf("");
  ASSERT_EQ(save(1, SAVE_FORMAT_BYTE, {1}, 0, 0, 1, out), 1) << err_;
  EXPECT_EQ(slurp(out), std::string("\x00\xff\x7f\x00", 4));
}

// A byte grid (bfile) holds its bytes, not normalised floats: they are written as they are.
TEST_F(DataSave, ByteGridSavesItsBytes)
{
  std::string src = path("cube.4x3x2"), out = path("cube.out"), raw = path("cube.raw");
  std::string bytes;
  for (int i = 0; i < 24; i++)
    bytes += char(i * 11 % 256);
  std::ofstream(src, std::ios::binary) << bytes;
  objs[1].data.file_kind = 1;
  objs[1].data.nx = 4, objs[1].data.ny = 3, objs[1].data.nz = 2; // as bfile sets them
  load(1, src, 1);
  ASSERT_EQ(save(1, SAVE_FORMAT_NATIVE, {1}, 0, 0, 1, out), 1) << err_;
  std::string want = "generated save file\n4 3 2 1 1 0\nTimestep 0\n";
  for (int i = 0; i < 24; i++)
    append_be(&want, float(i * 11 % 256));
  EXPECT_EQ(slurp(out), want);
  ASSERT_EQ(save(1, SAVE_FORMAT_BYTE, {1}, 0, 0, 1, raw), 1) << err_;
  EXPECT_EQ(slurp(raw), bytes);
}

// The element file holds the file's own nodes and each element's own nodes, so pfile reads it
// back to the same mesh, values and all, however often it is saved and read again.
TEST_F(DataSave, ElementFileReadsBackToTheSameMesh)
{
  MeshText m;
  for (int j = 0; j < 3; j++)
    for (int i = 0; i < 3; i++)
      m.add({0.5 * i - 3.0, 2.0 * j + 1.0, 0.1 * i * j});
  m.add({0.0, 1.0, 2.0});
  m.entry(4, 404, {0, 1, 4, 3});
  m.entry(7, 303, {1, 2, 5});
  m.entry(2, 408, {3, 4, 7, 6, 9, 9, 9, 9}); // an 8-node quad with an outside node
  for (int t = 0; t < 3; t++)
    m.step(2, [t](const Point &p, int c) { return c * 1000.0 + t * p[0] * p[1] + p[2] - 4.0; });
  std::string err;
  objs[1].steps_last = 2;
  ASSERT_EQ(read_text(&objs[1], m.text(true), &err), 1) << err;
  ASSERT_EQ(objs[1].step_count, 3);

  std::string first = path("mesh.out"), second = path("mesh2.out");
  ASSERT_EQ(save(1, SAVE_FORMAT_NATIVE, {1, 2}, 0, 2, 1, first), 1) << err_;
  std::string text = slurp(first);
  EXPECT_EQ(text.substr(0, text.find('\n')), "10 3 2 3 1");
  EXPECT_NE(text.find("\n4 404 0 1 4 3\n7 303 1 2 5\n"), std::string::npos);
  for (int round = 2; round <= 3; round++) {
    load(round, round == 2 ? first : second, 3, true);
    const DataSet &a = objs[1].data, &b = objs[round].data;
    ASSERT_EQ(b.node_count, a.node_count);
    ASSERT_EQ(b.element_count, a.element_count);
    for (int e = 0; e < a.element_count; e++) {
      EXPECT_EQ(b.elements[e].type, a.elements[e].type);
      EXPECT_EQ(b.elements[e].tag, a.elements[e].tag);
    }
    for (int axis = 0; axis < 3; axis++) {
      const float *ca = axis == 0 ? a.coord_x : axis == 1 ? a.coord_y : a.coord_z;
      const float *cb = axis == 0 ? b.coord_x : axis == 1 ? b.coord_y : b.coord_z;
      for (int i = 0; i < a.node_count; i++)
        ASSERT_NEAR(cb[i], ca[i], 1e-6) << "axis " << axis << " node " << i;
    }
    for (int c = 1; c <= 2; c++)
      for (long i = 0; i < 3L * a.node_count; i++)
        ASSERT_NEAR(physical(objs[round], c, i), physical(objs[1], c, i), 1e-3)
            << "channel " << c << " value " << i;
    if (round == 2) {
      ASSERT_EQ(save(2, SAVE_FORMAT_NATIVE, {1, 2}, 0, 2, 1, second), 1) << err_;
    }
  }
}

// Progress after every tenth of a channel's values, then "Done.".
TEST_F(DataSave, ProgressEveryTenthThenDone)
{
  static std::vector<std::string> reports;
  reports.clear();
  save_progress_hook = [](const char *text) { reports.push_back(text); };
  std::string src = path("p.grid");
  std::ofstream(src, std::ios::binary) << grid_text(20, 10, 1, 1, 1, wave);
  load(1, src, 1);
  ASSERT_EQ(save(1, SAVE_FORMAT_NATIVE, {1}, 0, 0, 1, path("p.out")), 1) << err_;
  std::vector<std::string> want;
  for (int k = 1; k <= 10; k++)
    want.push_back(std::to_string(10 * k) + " %");
  want.push_back("Done.");
  EXPECT_EQ(reports, want);
}

// What cannot be saved is refused with a message, and an existing file keeps its bytes.
TEST_F(DataSave, RefusalsLeaveTheTargetAsItWas)
{
  std::string src = path("r.grid"), wide = path("wide.grid"), target = path("keep.dat");
  std::ofstream(src, std::ios::binary) << grid_text(4, 3, 2, 2, 1, wave);
  std::ofstream(wide, std::ios::binary) << grid_text(300, 2, 1, 1, 1, wave);
  load(1, src, 1);
  load(2, wide, 1);
  MeshText m;
  for (int i = 0; i < 4; i++)
    m.add({double(i), double(i * i), 0.0});
  m.entry(0, 3, {0, 1, 2}); // a plain polygon, no element
  m.entry(0, 4, {0, 1, 2, 3});
  m.step(1, [](const Point &p, int) { return p[0]; });
  std::string err;
  ASSERT_EQ(read_text(&objs[3], m.text(), &err), 1) << err;
  MeshText e;
  for (int i = 0; i < 3; i++)
    e.add({double(i), double(i % 2), 0.0});
  e.entry(0, 303, {0, 1, 2});
  e.step(1, [](const Point &p, int) { return p[1]; });
  ASSERT_EQ(read_text(&objs[4], e.text(), &err), 1) << err;

  struct Case {
    int object, format;
    std::vector<int> channels;
    const char *message;
  } cases[] = {
      {5, SAVE_FORMAT_NATIVE, {1}, "Nothing to save...aborting."},
      {1, SAVE_FORMAT_NATIVE, {}, "Nothing to save...aborting."},
      {2, SAVE_FORMAT_SIZEBYTE, {1}, "sizebyte"},
      {3, SAVE_FORMAT_NATIVE, {1}, "without elements"},
      {4, SAVE_FORMAT_BYTE, {1}, "native format only"},
      {1, SAVE_FORMAT_PNG, {1}, "native, ascii, byte or sizebyte"},
  };
  const std::string old = "an earlier file\n";
  for (const Case &c : cases) {
    std::ofstream(target, std::ios::binary) << old;
    EXPECT_EQ(save(c.object, c.format, c.channels, 0, 0, 1, target), 0) << c.message;
    EXPECT_NE(err_.find(c.message), std::string::npos) << err_;
    EXPECT_EQ(slurp(target), old) << c.message;
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_),
                          std::filesystem::directory_iterator()),
            3) << "a temporary file was left behind";

  // An interrupt on the way abandons the file.
  sig_intr = 1;
  EXPECT_EQ(save(1, SAVE_FORMAT_NATIVE, {1}, 0, 0, 1, target), 0);
  sig_intr = 0;
  EXPECT_EQ(slurp(target), old);
  EXPECT_EQ(save(1, SAVE_FORMAT_NATIVE, {1}, 0, 0, 1, dir_ + "no/such/dir/x.dat"), 0);
  EXPECT_NE(err_.find("Unable to open file"), std::string::npos) << err_;
}

} // namespace
