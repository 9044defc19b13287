// elements/elements_fixture.h -- element meshes written as polygon-file text in code, read into
// an object from memory with the error stream captured, and the reference elements of every
// type.
#pragma once

#include "core/tavix.h"
#include "data/data.h"
#include "elements/elements.h"
#include "elements/elm_type.h"
#include "fileio/fileio.h"
#include "zel/zel.h"
#include "zel/zel_test_util.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using Point = std::array<double, 3>;

// The tables built, the interpreter open (the reader sets variables), a fresh scene with the
// step selection 0..0 and no interrupt.
inline void element_scene()
{
  zel_test_open();
  elm_initialize();
  read_polys_hook = read_polys;
  for (Object &o : objs)
    if (o.frame_count > 0)
      free_object(&o);
  default_scene();
  sig_intr = 0;
}

// A polygon file under construction.
struct MeshText {
  std::vector<Point> coords;
  std::vector<Point> normals;
  std::vector<std::string> entries;
  int components = 0;
  std::vector<std::vector<double>> steps; // per time step: coordinate-major, component-minor

  int add(const Point &p)
  {
    coords.push_back(p);
    return int(coords.size()) - 1;
  }
  void entry(int material, int code, const std::vector<int> &nodes)
  {
    std::string e = std::to_string(material) + " " + std::to_string(code);
    for (int n : nodes)
      e += " " + std::to_string(n);
    entries.push_back(e);
  }
  // One step of values from f(coordinate, component) for components 1..C.
  template <class F> void step(int c, F f)
  {
    components = c;
    std::vector<double> v;
    for (const Point &p : coords)
      for (int k = 1; k <= c; k++)
        v.push_back(f(p, k));
    steps.push_back(v);
  }
  std::string text(bool binary = false) const
  {
    char buf[128];
    std::string out = std::to_string(coords.size());
    if (!normals.empty())
      out += "/" + std::to_string(normals.size());
    std::snprintf(buf, sizeof buf, " %zu %d %zu %d\n", entries.size(), components, steps.size(),
                  binary ? 1 : 0);
    out += buf;
    for (const auto *list : {&coords, &normals})
      for (const Point &p : *list) {
        std::snprintf(buf, sizeof buf, "%.9g %.9g %.9g\n", p[0], p[1], p[2]);
        out += buf;
      }
    for (const std::string &e : entries)
      out += e + "\n";
    for (const auto &s : steps) {
      if (!binary) {
        for (double v : s) {
          std::snprintf(buf, sizeof buf, "%.9g\n", v);
          out += buf;
        }
        continue;
      }
      // Blocks of one component over all coordinates, component 1 first, big-endian.
      size_t nv = coords.size();
      for (int c = 0; c < components; c++)
        for (size_t i = 0; i < nv; i++) {
          float f = float(s[i * size_t(components) + size_t(c)]);
          uint32_t w;
          std::memcpy(&w, &f, 4);
          for (int b = 3; b >= 0; b--)
            out += char((w >> (8 * b)) & 255);
        }
    }
    return out;
  }
};

// Reads polygon-file text into obj; the error stream's text goes to *err.
inline int read_text(Object *obj, const std::string &text, std::string *err = nullptr)
{
  FILE *f = FOpenMemory(text.data(), text.size());
  ZelFdCapture cap(2);
  int ok = read_polys(obj, f);
  FClose(f);
  std::string e = cap.finish();
  if (err)
    *err = e;
  return ok;
}

// The physical value of component c at value index i.
inline double physical(const Object &o, int c, long i)
{
  const DataSet &d = o.data;
  return double(d.comp_data[c][i]) * (double(d.comp_max[c]) - d.comp_min[c]) + d.comp_min[c];
}

// Reference node k of a type as a point (w = 0 for surface types).
inline Point reference_node(int type, int k)
{
  const ElementDef &d = ElementDefs[type];
  return {d.NodeU[k], d.NodeV[k], d.NodeW ? d.NodeW[k] : 0.0};
}

// A random point inside the reference element of a type.
inline Point inside(int type, std::mt19937 &rng)
{
  std::uniform_real_distribution<double> any(-1, 1), unit(0, 1);
  int shape = ElementCode[type] / 100;
  for (;;) {
    Point p{any(rng), any(rng), any(rng)};
    if (shape == 4)
      return {p[0], p[1], 0};
    if (shape == 8)
      return p;
    for (double &x : p)
      x = unit(rng);
    if (shape == 3 && p[0] + p[1] < 1)
      return {p[0], p[1], 0};
    if (shape == 5 && p[0] + p[1] + p[2] < 1)
      return p;
    if (shape == 7 && p[0] + p[1] < 1)
      return p;
  }
}

// A one-element mesh of the type with its nodes at x(reference node), one step of f(x, k).
template <class X, class F>
MeshText one_element(int type, X x, int components, F f, int material = 0)
{
  MeshText m;
  std::vector<int> nodes;
  for (int k = 0; k < ElementDefs[type].nodes; k++)
    nodes.push_back(m.add(x(reference_node(type, k))));
  m.entry(material, ElementCode[type], nodes);
  if (components > 0)
    m.step(components, f);
  return m;
}
