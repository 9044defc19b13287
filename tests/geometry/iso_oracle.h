// geometry/iso_oracle.h -- a plain, single-threaded isosurface extraction written step by
// step from the method's description: full gradient tables, the level correction applied to
// a working copy, every cell cutting its own crossings, chaining, triangulation, a sorted
// sweep weld and the append per triangle. The generator must give the same triangles.
#pragma once

#include "geometry/gen_iso.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

namespace oracle {

// Input to the plain extraction. extract_level overwrites values with the level correction. X, Y
// and Z give each point's position, indexed like values.
struct Grid {
  int nx, ny, nz;
  std::vector<float> values, colours; // colours empty: none
  std::vector<float> X, Y, Z;         // per point
};

// One output triangle: p and n hold each corner's position and unit normal, and c holds each
// corner's interpolated colour. generate sets value to the level the triangle belongs to.
struct Triangle {
  float p[3][3];
  float n[3][3];
  float value; // colour value of each corner
  float c[3];
};

// Appends one level's crossing vertices and triangles to V and T, with triangle corners indexing
// V. It changes g.values in place, so a later call on the same grid sees the corrected values.
inline void extract_level(Grid &g, float level, std::vector<IsoVertex> *V,
                          std::vector<IsoTriangle> *T)
{
  const int nx = g.nx, ny = g.ny, nz = g.nz;
  // Flat point index with i varying fastest: for nx = 4, ny = 3, P(1, 2, 1) = 4 * (3 * 1 + 2) + 1
  // = 21.
  auto P = [&](int i, int j, int k) { return long(nx) * (long(ny) * k + j) + i; };
  std::vector<float> &w = g.values;
  // Gradient tables from the working copy as it stands.
  std::vector<float> gr[3];
  for (auto &t : gr)
    t.assign(w.size(), 0.0f);
  const int n[3] = {nx, ny, nz};
  // Gradients are in index units: a central difference inside the grid and a one-sided difference
  // at the first and last index. Along x, values 0, 1, 4 give gradients 1, 2, 3. They are taken
  // before this level's correction.
  for (int k = 0; k < nz; k++)
    for (int j = 0; j < ny; j++)
      for (int i = 0; i < nx; i++) {
        int idx[3] = {i, j, k};
        long st[3] = {1, nx, long(nx) * ny};
        long p = P(i, j, k);
        for (int a = 0; a < 3; a++) {
          float r;
          if (idx[a] == 0)
            r = w[p + st[a]] - w[p];
          else if (idx[a] == n[a] - 1)
            r = w[p] - w[p - st[a]];
          else
            r = (w[p + st[a]] - w[p - st[a]]) / 2;
          gr[a][p] = r;
        }
      }
  // Level correction of the working copy.
  if (std::fabs(level) < 1e-15f)
    level = 1e-15f;
  // For a positive level, values within about one part in ten million of it are pushed just above
  // it, so no corner sits exactly on the level and strict comparisons decide every edge. Level 0.5
  // moves 0.5 itself to about 0.50000005.
  for (float &v : w)
    if (double(level) * 0.9999999 < v && v < double(level) * 1.0000001)
      v = float(double(level) * 1.0000001);
  const float L = level;
  for (int k = 0; k + 1 < nz; k++)
    for (int j = 0; j + 1 < ny; j++)
      for (int i = 0; i + 1 < nx; i++) {
        long pc[8];
        float v[8];
        int below = 0;
        for (int c = 0; c < 8; c++) {
          // Corner c has bit 0 for x, bit 1 for y and bit 2 for z: c = 5 is (i + 1, j, k + 1).
          pc[c] = P(i + (c & 1), j + ((c >> 1) & 1), k + (c >> 2));
          v[c] = w[pc[c]];
          below += v[c] < L;
        }
        // A cell with every corner on one side holds no surface.
        if (below == 0 || below == 8)
          continue;
        // cross is only filled for crossed edges, and only those are read later, because segments
        // are built from the face lists.
        int cross[12];
        std::vector<int> faces[6];
        int crossings = 0;
        for (int e = 0; e < 12; e++) {
          int a = ISO_EDGE_CORNERS[e][0], b = ISO_EDGE_CORNERS[e][1];
          if (!((v[a] < L && L < v[b]) || (v[b] < L && L < v[a])))
            continue;
          // t is the fraction from corner a: v[a] = 0, v[b] = 1, L = 0.25 gives t = 0.25, and
          // position, colour and gradient are all interpolated with it.
          float t = (L - v[a]) / (v[b] - v[a]);
          long pa = pc[a], pb = pc[b];
          IsoVertex x;
          x.x = g.X[pa] + t * (g.X[pb] - g.X[pa]);
          x.y = g.Y[pa] + t * (g.Y[pb] - g.Y[pa]);
          x.z = g.Z[pa] + t * (g.Z[pb] - g.Z[pa]);
          // With no colour channel, each crossing takes the level itself as its colour.
          float ca = g.colours.empty() ? L : g.colours[pa],
                cb = g.colours.empty() ? L : g.colours[pb];
          x.value = ca + t * (cb - ca);
          x.spare = 0;
          x.nx = gr[0][pa] + t * (gr[0][pb] - gr[0][pa]);
          x.ny = gr[1][pa] + t * (gr[1][pb] - gr[1][pa]);
          x.nz = gr[2][pa] + t * (gr[2][pb] - gr[2][pa]);
          cross[e] = int(V->size());
          V->push_back(x);
          crossings++;
          // Every edge borders two faces, so each crossing is listed on both faces, and faces then
          // pair crossings into segments.
          faces[ISO_EDGE_FACES[e][0]].push_back(e);
          faces[ISO_EDGE_FACES[e][1]].push_back(e);
        }
        // Fewer than three crossings cannot close a loop. Their vertices stay in V, referenced by
        // no triangle.
        if (crossings <= 2)
          continue;
        std::vector<std::pair<int, int>> seg;
        // A face with two crossings gives one segment. A face with four (a saddle) is split by
        // comparing the face's mean value with its first corner. Faces with no crossings give
        // none.
        for (int f = 0; f < 6; f++) {
          if (faces[f].size() == 2) {
            seg.push_back({faces[f][0], faces[f][1]});
          } else if (faces[f].size() == 4) {
            const int *fc = ISO_FACE_CORNERS[f], *m = ISO_FACE_EDGES[f];
            float centre = (v[fc[0]] + v[fc[1]] + v[fc[2]] + v[fc[3]]) / 4;
            float first = v[fc[0]] - L, across = L - centre;
            // Face edge m joins face corners m and m + 1, so {m[0], m[3]} cuts off corner fc[0]
            // and {m[1], m[2]} cuts off fc[2]. When the centre lies on the level, across is 0 and
            // the else branch joins fc[0] to the centre instead.
            if ((first > 0 && across > 0) || (first < 0 && across < 0)) {
              seg.push_back({m[0], m[3]});
              seg.push_back({m[1], m[2]});
            } else {
              seg.push_back({m[0], m[1]});
              seg.push_back({m[2], m[3]});
            }
          }
        }
        // Orients a triangle so that its geometric normal agrees with the summed corner gradients,
        // that is, it faces increasing values. A zero or negative dot product reverses it.
        auto add_fo = [&](int p0, int p1, int p2) {
          const IsoVertex &a = (*V)[size_t(p0)], &b = (*V)[size_t(p1)], &c = (*V)[size_t(p2)];
          float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
          float vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
          float cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
          float sx = a.nx + b.nx + c.nx, sy = a.ny + b.ny + c.ny, sz = a.nz + b.nz + c.nz;
          float dot = cx * sx + cy * sy + cz * sz;
          if (dot <= 0)
            T->push_back(IsoTriangle{{p2, p1, p0}, {0, 0}});
          else
            T->push_back(IsoTriangle{{p0, p1, p2}, {0, 0}});
        };
        std::vector<bool> used(seg.size(), false);
        // steps counts every chaining step in the cell. A loop that finds no next segment keeps
        // stepping until the limit, and then the rest of the cell is abandoned, keeping triangles
        // already added.
        int steps = 0;
        bool given_up = false;
        for (size_t s0 = 0; s0 < seg.size() && !given_up; s0++) {
          if (used[s0])
            continue;
          used[s0] = true;
          int start = seg[s0].first, end = seg[s0].second;
          std::vector<int> loop{cross[start]};
          while (end != start) {
            if (++steps > ISO_CHAIN_LIMIT) {
              given_up = true;
              break;
            }
            for (size_t s = 0; s < seg.size(); s++) {
              if (used[s] || (seg[s].first != end && seg[s].second != end))
                continue;
              used[s] = true;
              loop.push_back(cross[end]);
              // Moves to the other crossing of the matched segment. The loop closes when it comes
              // back to the start edge.
              end = seg[s].first == end ? seg[s].second : seg[s].first;
              break;
            }
          }
          if (given_up)
            break;
          int G = int(loop.size());
          // A loop of three is one triangle. A longer loop is fanned around its centroid, which is
          // appended as a new vertex: four crossings give five vertices and four triangles.
          // Shorter loops give nothing.
          if (G == 3) {
            add_fo(loop[0], loop[1], loop[2]);
          } else if (G >= 4) {
            IsoVertex c{0, 0, 0, 0, 0, 0, 0, 0};
            for (int p : loop) {
              const IsoVertex &q = (*V)[size_t(p)];
              c.x += q.x, c.y += q.y, c.z += q.z, c.value += q.value;
              c.nx += q.nx, c.ny += q.ny, c.nz += q.nz;
            }
            float fg = float(G);
            c.x /= fg, c.y /= fg, c.z /= fg, c.value /= fg, c.nx /= fg, c.ny /= fg, c.nz /= fg;
            int centre = int(V->size());
            V->push_back(c);
            for (int m = 0; m < G; m++)
              add_fo(loop[size_t(m)], loop[size_t((m + 1) % G)], centre);
          }
        }
      }
}

// Sorted sweep weld: representatives first in order of distance, ties by index.
inline void weld(std::vector<IsoVertex> *V, std::vector<IsoTriangle> *T, float tol)
{
  int n = int(V->size());
  // With fewer than two vertices or two triangles, nothing is merged or dropped.
  if (n < 2 || T->size() < 2)
    return;
  std::vector<float> d(static_cast<size_t>(n));
  std::vector<int> order(static_cast<size_t>(n)), rep(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) {
    const IsoVertex &v = (*V)[size_t(i)];
    // Points sort by distance from the origin. Points within tol of each other differ in that
    // distance by at most tol, so the inner scan can stop once the difference exceeds tol.
    d[size_t(i)] = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    order[size_t(i)] = rep[size_t(i)] = i;
  }
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    return d[size_t(a)] < d[size_t(b)] || (d[size_t(a)] == d[size_t(b)] && a < b);
  });
  // Each representative, in sorted order, claims the unclaimed later points within tol. A claimed
  // point never claims others, so chains do not carry: with tol 0.0001, the point at 1 takes
  // 1.00008 but not 1.00016.
  for (int x = 0; x < n; x++) {
    int r = order[size_t(x)];
    if (rep[size_t(r)] != r)
      continue;
    for (int y = x + 1; y < n && d[size_t(order[size_t(y)])] - d[size_t(r)] <= tol; y++) {
      int q = order[size_t(y)];
      if (rep[size_t(q)] != q)
        continue;
      const IsoVertex &a = (*V)[size_t(r)], &b = (*V)[size_t(q)];
      float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
      if (dx * dx + dy * dy + dz * dz <= tol * tol)
        rep[size_t(q)] = r;
    }
  }
  // Kept vertices keep their original relative order, and each one gets the next new number.
  std::vector<int> number(static_cast<size_t>(n));
  std::vector<IsoVertex> kept;
  for (int i = 0; i < n; i++)
    if (rep[size_t(i)] == i) {
      number[size_t(i)] = int(kept.size());
      kept.push_back((*V)[size_t(i)]);
    }
  // A representative is its own rep, so one pass maps every vertex to its representative's new
  // number.
  for (int i = 0; i < n; i++)
    number[size_t(i)] = number[size_t(rep[size_t(i)])];
  std::vector<IsoTriangle> out;
  for (IsoTriangle t : *T) {
    for (int &c : t.v)
      c = number[size_t(c)];
    const IsoVertex &a = kept[size_t(t.v[0])], &b = kept[size_t(t.v[1])], &c = kept[size_t(t.v[2])];
    float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    float vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    float cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
    // Triangles whose corners merged, or became collinear, have an exactly zero cross product and
    // are dropped.
    if (cx == 0 && cy == 0 && cz == 0)
      continue;
    out.push_back(t);
  }
  // Pairs on the same three vertices facing opposite ways go.
  std::vector<bool> gone(out.size(), false);
  std::map<std::tuple<int, int, int>, std::vector<size_t>> open;
  // Rotates a triangle so its smallest vertex comes first while keeping its turning direction. The
  // reversed triangle a, b, c then has the key a, c, b.
  auto turn = [](const IsoTriangle &t) {
    int s = t.v[0] <= t.v[1] && t.v[0] <= t.v[2] ? 0 : t.v[1] <= t.v[2] ? 1 : 2;
    return std::make_tuple(t.v[s], t.v[(s + 1) % 3], t.v[(s + 2) % 3]);
  };
  // Each triangle cancels one earlier unmatched triangle of opposite turn on the same vertices,
  // and both are dropped. Copies with the same turn all stay.
  for (size_t i = 0; i < out.size(); i++) {
    auto [a, b, c] = turn(out[i]);
    auto &other = open[std::make_tuple(a, c, b)];
    bool paired = false;
    for (size_t m = 0; m < other.size(); m++)
      if (!gone[other[m]]) {
        gone[other[m]] = gone[i] = true;
        other.erase(other.begin() + long(m));
        paired = true;
        break;
      }
    if (!paired)
      open[std::make_tuple(a, b, c)].push_back(i);
  }
  T->clear();
  for (size_t i = 0; i < out.size(); i++)
    if (!gone[i])
      T->push_back(out[i]);
  *V = kept;
}

// The triangles of every level in order, with material = level ordinal.
inline std::vector<std::pair<int, Triangle>> generate(Grid g, const std::vector<float> &levels)
{
  // g is a copy, so the caller's grid is untouched, but corrections made for earlier levels carry
  // into later ones. Normals are made unit length before welding, and zero gradients are left as
  // they are. material is the level ordinal l.
  std::vector<std::pair<int, Triangle>> result;
  for (size_t l = 0; l < levels.size(); l++) {
    std::vector<IsoVertex> V;
    std::vector<IsoTriangle> T;
    extract_level(g, levels[l], &V, &T);
    for (IsoVertex &v : V) {
      float len = std::sqrt(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz);
      if (len > 0)
        v.nx /= len, v.ny /= len, v.nz /= len;
    }
    weld(&V, &T, 0.0001f);
    for (const IsoTriangle &t : T) {
      Triangle out{};
      for (int m = 0; m < 3; m++) {
        const IsoVertex &v = V[size_t(t.v[m])];
        out.p[m][0] = v.x, out.p[m][1] = v.y, out.p[m][2] = v.z;
        out.n[m][0] = v.nx, out.n[m][1] = v.ny, out.n[m][2] = v.nz;
        out.c[m] = v.value;
      }
      out.value = levels[l];
      result.push_back({int(l), out});
    }
  }
  return result;
}

} // namespace oracle
