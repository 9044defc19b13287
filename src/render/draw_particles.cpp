// render/draw_particles.cpp -- particles in the render pass: the advance a request asks for,
// then the particles drawn as trace segments (kept in the object's lines), as the last
// interval's segments, or as balls.
#include "render/gra_cmap.h"
#include "render/render.h"

#include "core/tavix.h"
#include "geometry/vectors.h"
#include "gfx/gfx.h"

#include <algorithm>
#include <cmath>
#include <vector>

void prt_drawvect(Object *obj, const std::vector<float> &prev, const std::vector<float> &cur,
                  const std::vector<unsigned char> &keep)
{
  const ParticleParams &p = obj->particles;
  const Material *mat = obj->cur_material ? obj->cur_material : &p.material;
  std::vector<float> pos, col;
  for (size_t k = 0; k < keep.size(); k++) {
    if (!keep[k] || 3 * k + 2 >= prev.size() || 3 * k + 2 >= cur.size())
      continue;
    const float *ends[2] = {&prev[3 * k], &cur[3 * k]};
    const float values[2] = {k < p.prev_value.size() ? p.prev_value[k] : 0.0f,
                             k < p.value.size() ? p.value[k] : 0.0f};
    for (int e = 0; e < 2; e++) {
      float rgba[4] = {1, 1, 1, mat->opacity};
      if (obj->cchannel >= 0)
        gra_value_rgba(obj, mat, mat->opacity, values[e], rgba);
      else
        std::copy_n(mat->diffuse, 3, rgba);
      pos.insert(pos.end(), ends[e], ends[e] + 3);
      col.insert(col.end(), rgba, rgba + 4);
    }
  }
  if (!pos.empty())
    gra_draw_coloured_lines(pos, col);
}

void draw_particles(Object *obj, float time)
{
  ParticleAdvance moved;
  if (!gen_particles_advance(obj, time, &moved))
    return;
  ParticleParams &p = obj->particles;
  if (p.mode == 1) {
    // Segments join the trace only when the particles moved: a redraw adds nothing.
    if (moved.moved > 0)
      gen_particles_trace(obj);
    return; // the render pass draws the object's lines
  }
  std::vector<float> prev, cur;
  std::vector<unsigned char> keep;
  gen_particles_mapped(obj, &prev, &cur, &keep);
  if (p.mode == 2)
    prt_drawvect(obj, prev, cur, keep);
  else
    prt_drawball(obj, cur, keep);
}
