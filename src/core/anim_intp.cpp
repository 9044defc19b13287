// core/anim_intp.cpp -- filling the frames between key frames: straight lines between
// consecutive keys, or one cubic spline over all keys whose slopes come from inverting the
// spline's slope system (zero slope at the first and last key).
#include "core/scene.h"

#include "core/tavix.h"

#include <cstdio>

namespace {

// Every per-frame track an interpolation of the given object fills with the spline or the
// straight lines; the time track is handled apart (always straight lines).
std::vector<float *> shape_tracks(Object *o)
{
  std::vector<float *> t;
  for (int a = 0; a < 3; a++) {
    t.push_back(o->frame_rot[a].data());
    t.push_back(o->frame_trans[a].data());
    t.push_back(o->frame_scale[a].data());
  }
  return t;
}

std::vector<float *> camera_tracks()
{
  std::vector<float *> t;
  for (int a = 0; a < 3; a++) {
    t.push_back(anim.cam_to[a].data());
    t.push_back(anim.cam_from[a].data());
  }
  t.push_back(anim.cam_near.data());
  t.push_back(anim.cam_far.data());
  t.push_back(anim.cam_ratio.data());
  return t;
}

void lin_between_keys(float *track, const int *keys, int n)
{
  for (int k = 0; k + 1 < n; k++)
    lin_intp(track, keys[k], keys[k + 1]);
}

} // namespace

void lin_intp(float *track, int first, int last)
{
  if (!track || first >= last)
    return;
  double a = track[first], step = (double(track[last]) - a) / double(last - first);
  for (int i = first + 1; i < last; i++)
    track[i] = float(a + step * double(i - first));
}

int gra_spline_prepare(GraSpline *spline, const int *keys, int n)
{
  if (n < 2) {
    std::fprintf(stderr, "cubic_intp: a spline needs at least two knots\n");
    return 0;
  }
  for (int j = 0; j + 1 < n; j++)
    if (keys[j + 1] <= keys[j]) {
      std::fprintf(stderr, "cubic_intp: knots %d and %d are not increasing\n", keys[j],
                   keys[j + 1]);
      return 0;
    }
  std::vector<double> a(size_t(n) * size_t(n), 0.0);
  auto at = [&](int r, int c) -> double & { return a[size_t(r) * size_t(n) + size_t(c)]; };
  at(0, 0) = 1; // zero slope at both ends
  at(n - 1, n - 1) = 1;
  for (int j = 1; j + 1 < n; j++) {
    double hp = keys[j] - keys[j - 1], h = keys[j + 1] - keys[j];
    at(j, j - 1) = 2 / hp;
    at(j, j) = 4 / h + 4 / hp;
    at(j, j + 1) = 2 / h;
  }
  if (!mtrinv(a.data(), n))
    return 0; // mtrinv has said why
  spline->keys.assign(keys, keys + n);
  spline->inverse = std::move(a);
  spline->weights.clear();
  for (int j = 0; j + 1 < n; j++) {
    double h = keys[j + 1] - keys[j];
    for (int i = keys[j] + 1; i < keys[j + 1]; i++) {
      double e = (i - keys[j]) / h, e2 = e * e, e3 = e2 * e;
      spline->weights.insert(spline->weights.end(), {1 - 3 * e2 + 2 * e3, h * (e - 2 * e2 + e3),
                                                     3 * e2 - 2 * e3, h * (e3 - e2)});
    }
  }
  return 1;
}

void gra_spline_apply(const GraSpline &spline, float *track)
{
  int n = int(spline.keys.size());
  if (!track || n < 2)
    return;
  const int *k = spline.keys.data();
  const size_t count = static_cast<size_t>(n);
  std::vector<double> y(count), rhs(count, 0.0), d(count, 0.0);
  for (int j = 0; j < n; j++)
    y[size_t(j)] = track[k[j]];
  for (int j = 1; j + 1 < n; j++) {
    double hp = k[j] - k[j - 1], h = k[j + 1] - k[j];
    rhs[size_t(j)] = 6 * (y[size_t(j)] - y[size_t(j - 1)]) / (hp * hp) +
                     6 * (y[size_t(j + 1)] - y[size_t(j)]) / (h * h);
  }
  const double *inv = spline.inverse.data();
  for (int r = 0; r < n; r++) {
    double s = 0;
    for (int c = 0; c < n; c++)
      s += inv[size_t(r) * size_t(n) + size_t(c)] * rhs[size_t(c)];
    d[size_t(r)] = s;
  }
  // Inner frames only: the knots keep their values exactly.
  const double *w = spline.weights.data();
  for (int j = 0; j + 1 < n; j++)
    for (int i = k[j] + 1; i < k[j + 1]; i++, w += 4)
      track[i] = float(w[0] * y[size_t(j)] + w[1] * d[size_t(j)] + w[2] * y[size_t(j + 1)] +
                       w[3] * d[size_t(j + 1)]);
}

int cubic_intp(float *track, const int *keys, int n)
{
  GraSpline s;
  if (!gra_spline_prepare(&s, keys, n))
    return 0;
  gra_spline_apply(s, track);
  return 1;
}

int gra_interpolate(int degree, const int *keys, int n, const char **why)
{
  const char *dummy;
  if (!why)
    why = &dummy;
  if (n < 2) {
    *why = "at least two key frames are needed";
    return 0;
  }
  for (int j = 0; j < n; j++) {
    if (keys[j] < 0 || keys[j] >= anim.frame_count) {
      *why = "a key frame lies beyond the last frame";
      return 0;
    }
    if (j > 0 && keys[j] <= keys[j - 1]) {
      *why = "key frames must be given in increasing order";
      return 0;
    }
  }
  GraSpline spline;
  if (degree > 1 && !gra_spline_prepare(&spline, keys, n)) {
    *why = "the spline cannot be solved";
    return 0;
  }
  auto fill = [&](float *track) {
    if (degree > 1)
      gra_spline_apply(spline, track);
    else
      lin_between_keys(track, keys, n);
  };
  for (Object *o : current_objects()) {
    object_use(o, anim.frame_count);
    if (o->frame_count < anim.frame_count)
      continue; // the tracks could not be made long enough
    for (float *t : shape_tracks(o))
      fill(t);
    lin_between_keys(o->frame_time.data(), keys, n);
    o->changed = 1;
  }
  if (anim.cam_ratio.size() >= anim.frame_count)
    for (float *t : camera_tracks())
      fill(t);
  GlobalRedrawFlag = 1;
  return 1;
}
