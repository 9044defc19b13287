// The data commands as typed: dfile, pfile, timesteps and dtype on the current objects, what a
// failed load keeps, and loading from a remote file server.
#include <gtest/gtest.h>

#include "data_test_util.h"
#include "fileio/peer_helpers.h"

#include <sstream>

namespace {

// Runs command lines with the error stream captured and returns the whole ZelRun, so callers can
// check rc, out and the interpreter's own text; only the captured stream goes to *err, and only
// when err is given.
ZelRun run_quiet(const std::string &lines, std::string *err = nullptr)
{
  ZelFdCapture cap(2);
  ZelRun r = zel_test_run(lines);
  std::string text = cap.finish();
  if (err)
    *err = text;
  return r;
}

} // namespace

TEST(DataCommands, DfileLoadsEveryCurrentObject)
{
  fresh_scene();
  // The list of current objects ends at -1, so objects 1 and 2 are loaded and object 3, defaulted
  // but not current, must stay empty.
  anim.cur_objects[0] = 1, anim.cur_objects[1] = 2, anim.cur_objects[2] = -1;
  anim.frame_count = 3;
  // The echo runs after the load, so its output shows the variables the load set, here 3 and 3.
  ZelRun r = run_quiet("dfile " + fixture("grid_vec2d.dat") + "\necho $GridXdim $NofChannels");
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.out, "3 3\n");
  for (int i : {1, 2}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(objs[i].data.ncomp, 3);
    EXPECT_EQ(objs[i].display_on, 1);
    EXPECT_EQ(objs[i].changed, 1);
    EXPECT_EQ(objs[i].frame_count, 3);
    EXPECT_EQ(std::string(objs[i].file_name), fixture("grid_vec2d.dat"));
  }
  EXPECT_EQ(objs[3].data.ncomp, 0);
}

TEST(DataCommands, FailedLoadsKeepTheNameKindAndData)
{
  // Each line fails in its own way; the message only needs to appear somewhere in the captured
  // error text.
  const struct {
    std::string line;
    const char *message;
  } cases[] = {
      {"dfile missing.dat", "Can't open file missing.dat\n"},
      {"dfile " + std::string(80, 'n'), "dfile: file names may have at most 79 characters"},
      {"pfile " + fixture("grid_scalar.dat"), "polygon files are not available"},
      {"bfile " + fixture("grid_scalar.dat"), "bfile: can't read a size"},
      {"bfile -s 100x100x100 " + fixture("grid_scalar.dat"), "need 1000000"},
      {"dfile " + fixture("vol.a.b.4x3x2"), "read_data: "},
  };
  // Every case first loads a good grid, then runs a failing command. Comparing the data pointer
  // shows that the old buffer was not freed or replaced, not merely that its values are equal.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    fresh_scene();
    Object &o = objs[1];
    ASSERT_EQ(load_named(&o, fixture("grid_scalar.dat")), 1);
    const float *before = o.data.comp_data[1];
    std::string err;
    ZelRun r = run_quiet(c.line, &err);
    EXPECT_EQ(r.rc, 0);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(std::string(o.file_name), fixture("grid_scalar.dat"));
    EXPECT_EQ(o.data.is_pfile, 0);
    EXPECT_EQ(o.data.file_kind, 0);
    EXPECT_EQ(o.data.comp_data[1], before);
    EXPECT_EQ(o.data.nx, 4);
    EXPECT_EQ(o.data.nz, 2);
  }
}

TEST(DataCommands, TimestepsReloadsAtOnce)
{
  // stored is the number of steps read: "-i 3 2 8" gives 2, 5 and 8, so 3. Both "4" and "6 2" give
  // only the start step.
  const struct {
    const char *args;
    int first, inc, last, stored;
  } cases[] = {
      {"-i 3 2 8", 2, 3, 8, 3},
      {"4", 4, 1, 4, 1}, // no end: the start alone
      {"6 2", 6, 1, 6, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args);
    fresh_scene();
    Object &o = objs[1];
    ASSERT_EQ(load_named(&o, fixture("grid_vec3d.dat")), 1);
    ZelRun r = run_quiet(std::string("timesteps ") + c.args);
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(o.steps_first, c.first);
    EXPECT_EQ(o.steps_inc, c.inc);
    EXPECT_EQ(o.steps_last, c.last);
    EXPECT_EQ(o.step_count, c.stored);
    EXPECT_EQ(o.must_load, 0);
    // TEXTS[0] is expected to show the first step loaded.
    EXPECT_EQ(std::string(TEXTS[0]), "time " + std::to_string(c.first));
  }

  // -o picks one object, even outside the current set.
  fresh_scene();
  ASSERT_EQ(load_named(&objs[2], fixture("grid_vec3d.dat")), 1);
  // The second command names object 64; it must be refused with "out of range" in r.text, while
  // object 2 keeps its 9 steps.
  ZelRun r = run_quiet("timesteps -o 2 1 9\ntimesteps -o 64 1");
  EXPECT_EQ(objs[2].step_count, 9);
  EXPECT_EQ(objs[1].steps_last, 0);
  EXPECT_NE(r.text.find("out of range"), std::string::npos);
}

TEST(DataCommands, RefusedTimestepsChangeNothing)
{
  fresh_scene();
  Object &o = objs[1];
  ASSERT_EQ(load_named(&o, fixture("grid_vec3d.dat")), 1);
  o.display_on = 1;
  o.changed = 0;
  const float *data = o.data.comp_data[1];
  std::string err;
  // The test expects this range to select no step, so the command fails and the object must stay
  // exactly as loaded.
  ZelRun r = run_quiet("timesteps 50", &err);
  EXPECT_EQ(r.rc, 0);
  EXPECT_NE(err.find("no time step selected"), std::string::npos) << err;
  EXPECT_EQ(o.steps_first, 0);
  EXPECT_EQ(o.steps_last, 0);
  EXPECT_EQ(o.step_count, 1);
  EXPECT_EQ(o.must_load, 0); // else the read and its message would come back before every prompt
  EXPECT_EQ(o.changed, 0);
  EXPECT_EQ(o.data.comp_data[1], data);
  ZelFdCapture quiet(2);
  // Nothing is left pending, so the next prompt reloads nothing and prints nothing.
  EXPECT_EQ(load_pending_objects(), 0);
  EXPECT_EQ(quiet.finish(), "");
}

TEST(DataCommands, DtypeSetsTheTypeAndMarksOnlyRealChanges)
{
  fresh_scene();
  objs[1].changed = 0;
  objs[2].changed = 0;
  // Object 1 already holds the surface type, so it must not be marked changed. A change counts
  // only when the type really differs.
  ZelRun r = run_quiet("dtype surface\ndtype -o 2 vol");
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(objs[1].changed, 0); // already a surface
  EXPECT_EQ(objs[2].dtype, DTYPE_VOLUME);
  EXPECT_EQ(objs[2].changed, 1);
  // In "isosurf" then "ima", the later command decides object 1's type.
  r = run_quiet("dtype isosurf\ndtype ima");
  EXPECT_EQ(objs[1].dtype, DTYPE_IMAGE);
  r = run_quiet("dtype nothing");
  EXPECT_NE(r.text.find("Illegal enum value"), std::string::npos);
  EXPECT_EQ(objs[1].dtype, DTYPE_IMAGE);
}

TEST(DataCommands, RemoteFilesLoadThroughTheFileServer)
{
  // The server serves the temporary tree. FSetPort makes "host:path" names load through it, and
  // FSetPort(0) at the end sets it back.
  TempDir tree;
  tree.write("grids/vec.dat", file_bytes(fixture("grid_vec3d.dat")));
  tree.write("vol.4x3x2", file_bytes(fixture("vol.a.b.4x3x2")));
  ServerProcess server;
  int port = server.start(tree.path());
  ASSERT_GT(port, 0);
  FSetPort(port);
  fresh_scene();
  Object &o = objs[1];
  ZelRun r = run_quiet("timesteps -i 3 2 8\ndfile 127.0.0.1:grids/vec.dat");
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(o.step_count, 3);
  // Steps 2, 5 and 8 are stored, so time step 8 is the third and starts at value index 2 * 12.
  EXPECT_NEAR(physical(o, 3, 2 * 12 + 7), vec_value(8, 3, 1, 0, 1), 1e-3);
  r = run_quiet("bfile 127.0.0.1:vol.4x3x2");
  EXPECT_EQ(r.rc, 1);
  // bfile keeps the raw bytes in the float buffer, so they are read back as unsigned char.
  EXPECT_EQ(reinterpret_cast<const unsigned char *>(o.data.comp_data[1])[13], 13);
  std::string err;
  r = run_quiet("dfile 127.0.0.1:none.dat", &err);
  EXPECT_EQ(r.rc, 0);
  EXPECT_NE(err.find("Can't open file 127.0.0.1:none.dat\n"), std::string::npos);
  FSetPort(0);
}

TEST(DataCommands, RemoteGridLoadTakesFewRequests)
{
  // A 200 KB title and two component blocks of 512 KB: every request is a round trip.
  std::string bytes = std::string(200000, 'T') + "\n64 64 32 2 1 0\nstep\n";
  // There are 2 * 64 * 64 * 32 = 262144 floats, two components of 131072 floats, which is 524288
  // bytes each. Values run 0..999, hence a maximum of 999.
  for (long n = 0; n < 2L * 64 * 64 * 32; n++) {
    float v = float(n % 1000);
    uint32_t w;
    std::memcpy(&w, &v, 4);
    const char b[4] = {char(w >> 24), char(w >> 16), char(w >> 8), char(w)};
    bytes.append(b, 4);
  }
  TempDir tree, logs;
  tree.write("big.dat", bytes);
  ServerProcess server;
  // The "-l" option makes the server log the code of each request to the "requests" file.
  int port = server.start(tree.path(), "127.0.0.1", 0, false, {"-l", logs / "requests"});
  ASSERT_GT(port, 0);
  FSetPort(port);
  fresh_scene();
  std::string err;
  ZelRun r = run_quiet("dfile 127.0.0.1:big.dat", &err);
  // The port is reset before ASSERT_EQ, so a failed load does not leave later tests using the
  // server.
  FSetPort(0);
  ASSERT_EQ(r.rc, 1) << err;
  EXPECT_EQ(objs[1].data.comp_max[1], 999.0f);
  // The 200000-character title is kept only to 127 characters.
  EXPECT_EQ(std::strlen(HEADER), 127u);
  int count[12] = {};
  std::istringstream log(logs.read("requests"));
  for (int code; log >> code;)
    if (code >= 0 && code < 12)
      count[code]++;
  // Bounds on the request codes show the long title and both blocks arrive in bulk reads, not one
  // request per character.
  EXPECT_EQ(count[FCODE_FREAD], 2) << "one request per component block";
  EXPECT_EQ(count[FCODE_FGETC], 0) << "no request per character of a long line";
  EXPECT_LE(count[FCODE_FGETS], 8);
}
