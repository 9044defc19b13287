// bench/wave_scene.h -- the benchmarks' common scene: an n x n lit wave surface of quads in one
// object, drawn off-screen at w x h, with a colour value along x, 16 texture bands, turned 30
// degrees towards the viewer. The pools are filled once, in one quantum. Mode ' ' draws in a
// window when a display is there (else off-screen).
#pragma once

#include <cmath>
#include <cstdlib>

#include "core/tavix.h"
#include "render/render.h"

inline Object *bench_wave_scene(int N, int W, int H, char mode = 'b')
{
  MAX_VERTEX = MAX_NORMAL = N * N; // one quantum: the pools are filled once
  MAX_FACET = (N - 1) * (N - 1);
  MAX_VERTEX_POINTERS = 9 * MAX_FACET;
  default_scene();
  int opened = gra_initgraphics(mode, float(W) / H, W, H, -1, -1);
  if (opened != mode && opened != 'b')
    std::exit(1);
  Object *o = &objs[1];
  o->display_on = 1;
  o->must_load = 0;
  o->changed = 0;
  o->surface.contours.count = 16;
  o->frame_rot[0][0] = -30;
  grow_vertex_pool(o, N * N);
  grow_normal_pool(o, N * N);
  for (int j = 0; j < N; j++)
    for (int i = 0; i < N; i++) {
      float x = 2.0f * float(i) / (N - 1) - 1, y = 2.0f * float(j) / (N - 1) - 1;
      float dzdx = 0.75f * std::cos(3 * x) * std::cos(3 * y);
      float dzdy = -0.75f * std::sin(3 * x) * std::sin(3 * y);
      Vector nv{-dzdx, -dzdy, 1};
      vector_normalize(&nv);
      o->vertices[o->vertex_count++] =
          Vertex{x, y, 0.25f * std::sin(3 * x) * std::cos(3 * y), (x + 1) / 2, 0, nullptr, 0};
      o->normals[o->normal_count++] = nv;
    }
  Polygons &p = o->polys;
  p.vertex_count = o->vertex_count;
  p.normal_count = o->normal_count;
  grow_facets(&p, (N - 1) * (N - 1));
  grow_index(&p, 9 * (N - 1) * (N - 1));
  for (int j = 0; j + 1 < N; j++)
    for (int i = 0; i + 1 < N; i++) {
      int a = j * N + i, c[4] = {a, a + 1, a + N + 1, a + N};
      Facet &f = p.facets[p.facet_count++];
      f = Facet{p.index_used + 4, p.index_used, 0, float(i) / (N - 2), {0, 0, 1}};
      for (int k = 0; k < 4; k++)
        p.index[p.index_used + k] = p.index[p.index_used + 4 + k] = c[k];
      p.index[p.index_used + 8] = -1;
      p.index_used += 9;
    }
  o->grid_row_length = N;
  p.grid_blocks.push_back(GridBlock{0, 0, p.facet_count, N, N, 0});
  return o;
}
