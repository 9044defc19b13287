// Shared by the data tests: the fixtures' formulas, a fresh scene, and reading a file into an
// object with the error stream captured.
#ifndef TESTS_DATA_TEST_UTIL_H
#define TESTS_DATA_TEST_UTIL_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdio_ext.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "core/tavix.h"
#include "data/data.h"
#include "fileio/fileio.h"
#include "zel/zel_test_util.h"

inline std::string fixture(const char *name)
{
  return std::string(TAVIX_DATA_FIXTURES "/") + name;
}

inline std::string file_bytes(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// grid_vec3d.dat and grid_vec2d.dat (make_data_fixtures.py).
inline float vec_value(int t, int c, int i, int j, int k)
{
  return float(100 * t + 10 * c + i + 2 * j + 4 * k - 6);
}

// Appends v to bytes as a big-endian float, as grid files hold it.
inline void append_be_float(std::string *bytes, float v)
{
  uint32_t w;
  std::memcpy(&w, &v, 4);
  const char b[4] = {char(w >> 24), char(w >> 16), char(w >> 8), char(w)};
  bytes->append(b, 4);
}

// A fresh scene: objects 0 to 3 defaulted, object 1 current, interrupt flag clear, the
// interpreter open with the data commands registered.
inline void fresh_scene()
{
  zel_test_open();
  static bool registered = false;
  if (!registered) {
    registered = true;
    for (ZelHandler h : {fun_cmd_dfile, fun_cmd_bfile, fun_cmd_pfile, fun_cmd_dtype,
                         fun_cmd_timesteps, fun_cmd_ifile})
      h(0, nullptr);
  }
  for (Object &o : objs)
    if (o.frame_count > 0)
      free_object(&o);
  default_scene();
  for (int i = 2; i < 4; i++)
    default_object(&objs[i], 1);
  sig_intr = 0;
}

// The physical value of slot c at value index n, from the normalised one and the slot's range.
inline float physical(const Object &o, int c, long n)
{
  const DataSet &d = o.data;
  return d.comp_data[c][n] * (d.comp_max[c] - d.comp_min[c]) + d.comp_min[c];
}

// Loads a file into obj by name (as the commands do) with the error stream captured.
inline int load_named(Object *obj, const std::string &name, std::string *err = nullptr,
                      int kind = 0)
{
  object_set_file_name(obj, name.c_str());
  obj->data.is_pfile = 0;
  obj->data.file_kind = kind;
  ZelFdCapture cap(2);
  int ok = load_object_files(obj);
  std::string text = cap.finish();
  if (err)
    *err = text;
  return ok;
}

// Loads obj from "stdin" while a pipe on the standard input carries bytes.
inline int load_from_stdin(Object *obj, const std::string &bytes, std::string *err = nullptr)
{
  int fds[2];
  if (pipe(fds) != 0)
    return -1;
  int saved = dup(0);
  dup2(fds[0], 0);
  close(fds[0]);
  std::thread writer([&] {
    ssize_t n = write(fds[1], bytes.data(), bytes.size());
    (void)n;
    close(fds[1]);
  });
  int ok = load_named(obj, "stdin", err);
  // Whatever the reader left unread goes before the pipe is closed under the writer.
  char sink[4096];
  while (read(0, sink, sizeof sink) > 0)
    ;
  writer.join();
  dup2(saved, 0);
  close(saved);
  clearerr(stdin);
  __fpurge(stdin);
  return ok;
}

// Reads bytes as a grid file into obj through a memory stream, error stream captured.
inline int read_bytes(Object *obj, const std::string &bytes, std::string *err = nullptr)
{
  FILE *f = FOpenMemory(bytes.data(), bytes.size());
  ZelFdCapture cap(2);
  int ok = read_data(obj, f);
  std::string text = cap.finish();
  FClose(f);
  if (err)
    *err = text;
  return ok;
}

#endif
