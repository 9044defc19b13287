// fuzz/sound_probe.cpp -- probe positions, slot settings and a small grid or point set taken
// from the input go through sampling, the area test and the mapping. Whatever the values
// (empty grids, NaN and infinite data, odd frame times, reversed bounds), every sounding
// slot's pitch must be a table note or lie within its Hz bounds, its volume in 0..1 and its
// pan in 0..127.
#include "core/tavix.h"
#include "sound/sound.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

struct Reader {
  const uint8_t *p;
  size_t n;
  uint8_t byte() { return n ? (n--, *p++) : 0; }
  float real()
  {
    uint32_t bits = 0;
    for (int i = 0; i < 4; i++)
      bits = bits << 8 | byte();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  // A small value most of the time, any float now and then.
  float coordinate()
  {
    uint8_t b = byte();
    return b == 255 ? real() : float(b) / 127.0f - 1.0f;
  }
};

void check(bool ok)
{
  if (!ok)
    std::abort();
}

bool is_note(int hz)
{
  return std::find(std::begin(notes), std::end(notes), hz) != std::end(notes);
}

// Slots not mapped (a channel that is not valid) keep their first 220 Hz. The aerial voices
// take slot 0's settings.
void check_slots()
{
  for (int s = 0; s < SND_SLOTS; s++) {
    int b = snd_aerial_active(snd) && s < snd.NrOfSounds ? 0 : s;
    int lo = std::min(snd.minherz[b], snd.maxherz[b]),
        hi = std::max(snd.minherz[b], snd.maxherz[b]);
    if (snd.scaltype == 1)
      check(is_note(snd.herz[s]));
    else
      check(snd.herz[s] == 220 || (snd.herz[s] >= lo && snd.herz[s] <= hi));
    check(snd.vol[s] >= 0 && snd.vol[s] <= 1);
    check(snd.pan_pos[s] >= 0 && snd.pan_pos[s] <= 127);
  }
}

float *array(Reader &r, long n, float fill_bits)
{
  float *a = static_cast<float *>(mem_malloc(size_t(std::max(n, 1L)) * sizeof(float)));
  for (long i = 0; i < n; i++)
    a[i] = r.n ? r.coordinate() * 0.5f + 0.5f : fill_bits;
  return a;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = false;
  if (!ready) {
    ready = true;
    default_scene();
    if (!std::freopen("/dev/null", "w", stderr)) // the voice lines and messages
      return 0;
  }
  Reader r{data, size};
  snd = SoundTables{};
  init_arrays(&snd);
  init_vars(&snd);
  snd.init_done = 1;
  Object *o = &objs[1];
  default_object(o, 1);
  anim.cur_objects[0] = 1;
  anim.cur_frames[0] = 0;

  uint8_t shape = r.byte();
  DataSet &d = o->data;
  d.nx = shape & 3, d.ny = shape >> 2 & 3, d.nz = shape >> 4 & 3;
  int steps = 1 + (shape >> 6);
  d.ncomp = r.byte() % 4;
  o->step_count = steps;
  o->frame_time[0] = r.real();
  long n = long(d.nx) * d.ny * d.nz;
  bool points = r.byte() & 1;
  if (points) {
    d.is_pfile = 1;
    d.node_count = int(n);
    d.coord_x = array(r, n, 0);
    d.coord_y = array(r, n, 0);
    for (long i = 0; i < n; i++)
      d.coord_x[i] = d.coord_x[i] * 2 - 1, d.coord_y[i] = d.coord_y[i] * 2 - 1;
  }
  for (int c = 0; c <= d.ncomp; c++)
    d.comp_data[c] = array(r, n * steps, NAN);

  snd.scaltype = r.byte() & 1;
  snd.probe_nr = r.byte() % SND_PROBES;
  for (int p = 0; p < SND_PROBES; p++) {
    for (float &c : snd.pprobe[p])
      c = r.coordinate();
    uint8_t b = r.byte();
    snd.pr_type[p] = 1 + (b & 1);
    snd.aerial_pr_type[p] = 1 + (b >> 1) % 3;
    snd.sensit_type[p] = 1 + (b >> 3) % 3;
    snd.dir_pr_type[p] = 1 + (b >> 5) % 3;
    snd.pon[p] = b >> 7;
    snd.probe_parent[p] = int(r.byte() % 10) - 1;
    snd.rad[p] = r.coordinate();
    snd.factor[p] = r.coordinate() * 3;
    snd.angle[p] = int(r.byte()) * 3;
    snd.sensit_fact[p] = r.coordinate() * 4;
    snd.pan_fact[p] = r.coordinate() * 4;
  }
  for (int s = 0; s < SND_SLOTS && r.n; s++) {
    snd.cha[s] = r.byte() % 9; // 8 is no channel
    snd.probe[s] = r.byte() % SND_PROBES;
    snd.minv[s] = r.coordinate(), snd.maxv[s] = r.coordinate();
    snd.minvol[s] = r.coordinate(), snd.maxvol[s] = r.coordinate();
    snd.minherz[s] = r.byte() * 5, snd.maxherz[s] = r.byte() * 5;
    snd.minind[s] = r.byte() % 40, snd.maxind[s] = r.byte() % 40;
  }
  draw_aerial();
  draw_probe();
  check_slots();
  free_object(o);
  return 0;
}
