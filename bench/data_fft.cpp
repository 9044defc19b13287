// bench/data_fft.cpp -- the transforms and filters on a 128 x 128 x 128 grid, each beside its
// peer in the same run:
//   cfftf3D on 128^3 and cfftf2D on 512 x 512 against FFTW called directly (the same flags,
//     in place, on the same array); planning of both reported apart;
//   the fft command (as typed) against numpy.fft.fftn and numpy doing the command's whole step;
//   median 5 against scipy.ndimage.median_filter(size=5, mode='nearest');
//   convolve with a 5^3 kernel, with scipy.ndimage.convolve beside it;
//   resampling a 1000 x 1000 plane to 500 x 500 while a grid file is loaded.
// The peers are bench/data_fft_peers.py (Debian's python3-numpy and python3-scipy).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <fftw3.h>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/tavix.h"
#include "data/chan.h"
#include "data/data.h"
#include "data/fft.h"
#include "data/filter.h"
#include "data_bench.h"

namespace fs = std::filesystem;

namespace {

constexpr int N = 128;
constexpr long POINTS = long(N) * N * N;
constexpr int PLANE = 512;
constexpr int PEER_RUNS = 3;

double field(long p)
{
  long x = p % N, y = p / N % N, z = p / (long(N) * N);
  return std::sin(0.1 * double(x)) + std::cos(0.07 * double(y)) * double(z) / N +
         double((p * 7919) % 101) / 101.0;
}

// Object 1 holding the field as its one component, the data commands registered.
Object *scene()
{
  static Object *obj = nullptr;
  if (!obj) {
    bench_open_interpreter();
    for (ZelHandler h : {fun_cmd_fft, fun_cmd_median, fun_cmd_convolve})
      h(0, nullptr);
    obj = &objs[1];
  }
  free_object(obj);
  DataSet &d = obj->data;
  d.nx = d.ny = d.nz = N;
  d.ncomp = 1;
  d.comp = 1;
  obj->step_count = 1;
  for (int c = 0; c <= 1; c++) {
    auto *v = static_cast<float *>(mem_malloc(POINTS * long(sizeof(float))));
    for (long p = 0; p < POINTS; p++)
      v[p] = float(field(p));
    d.comp_data[c] = v;
  }
  obj->must_load = 0;
  obj->display_on = 1;
  bench_silently([&] {
    for (int c = 0; c <= 1; c++)
      chan_renormalise(obj, c, "bench", CHAN_RANGE_ALWAYS);
  });
  obj->cur_data = obj->data;
  return obj;
}

// Complex arrays of the field, shared by a transform and its FFTW peer.
struct Arrays {
  FftArray work, fresh;
  long pairs;
  explicit Arrays(long n) : work(n), fresh(n), pairs(n)
  {
    for (long p = 0; p < n; p++)
      fresh.get()[2 * p] = float(field(p)), fresh.get()[2 * p + 1] = 0.0f;
  }
  // Outside the timing: the transforms grow the values run after run.
  void refill(benchmark::State &st)
  {
    st.PauseTiming();
    std::memcpy(work.get(), fresh.get(), size_t(pairs) * 2 * sizeof(float));
    st.ResumeTiming();
  }
};

Arrays &arrays_3d()
{
  static Arrays a(POINTS);
  return a;
}
Arrays &arrays_2d()
{
  static Arrays a(long(PLANE) * PLANE);
  return a;
}

// Planning from nothing (FFTW's wisdom forgotten), ours and FFTW's own, once each.
void BM_plan(benchmark::State &st, int rank, bool direct)
{
  fftwf_set_timelimit(1.0); // as the layer plans
  for (auto _ : st) {
    fft_plan_forget();
    fftwf_forget_wisdom();
    if (direct) {
      Arrays &a = rank == 3 ? arrays_3d() : arrays_2d();
      auto *c = reinterpret_cast<fftwf_complex *>(a.work.get());
      fftwf_plan p = rank == 3 ? fftwf_plan_dft_3d(N, N, N, c, c, FFTW_FORWARD, FFTW_MEASURE)
                               : fftwf_plan_dft_2d(PLANE, PLANE, c, c, FFTW_FORWARD, FFTW_MEASURE);
      fftwf_destroy_plan(p);
    } else if (rank == 3) {
      fft_plan_ready(N, N, N, -1);
    } else {
      fft_plan_ready(1, PLANE, PLANE, -1);
    }
  }
}
BENCHMARK_CAPTURE(BM_plan, ours_3d, 3, false)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_plan, fftw_3d, 3, true)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_plan, ours_2d, 2, false)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_plan, fftw_2d, 2, true)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_cfftf3D(benchmark::State &st)
{
  Arrays &a = arrays_3d();
  fft_plan_ready(N, N, N, -1);
  for (auto _ : st) {
    a.refill(st);
    cfftf3D(N, N, N, a.work.get(), a.work.get());
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * POINTS);
}
BENCHMARK(BM_cfftf3D)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_fftw_3d(benchmark::State &st)
{
  Arrays &a = arrays_3d();
  fftwf_set_timelimit(1.0);
  auto *c = reinterpret_cast<fftwf_complex *>(a.work.get());
  fftwf_plan p = fftwf_plan_dft_3d(N, N, N, c, c, FFTW_FORWARD, FFTW_MEASURE);
  for (auto _ : st) {
    a.refill(st);
    fftwf_execute(p);
  }
  fftwf_destroy_plan(p);
  st.SetItemsProcessed(int64_t(st.iterations()) * POINTS);
}
BENCHMARK(BM_fftw_3d)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_cfftf2D(benchmark::State &st)
{
  Arrays &a = arrays_2d();
  fft_plan_ready(1, PLANE, PLANE, -1);
  for (auto _ : st) {
    a.refill(st);
    cfftf2D(PLANE, PLANE, a.work.get(), a.work.get());
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * PLANE * PLANE);
}
BENCHMARK(BM_cfftf2D)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_fftw_2d(benchmark::State &st)
{
  Arrays &a = arrays_2d();
  fftwf_set_timelimit(1.0);
  auto *c = reinterpret_cast<fftwf_complex *>(a.work.get());
  fftwf_plan p = fftwf_plan_dft_2d(PLANE, PLANE, c, c, FFTW_FORWARD, FFTW_MEASURE);
  for (auto _ : st) {
    a.refill(st);
    fftwf_execute(p);
  }
  fftwf_destroy_plan(p);
  st.SetItemsProcessed(int64_t(st.iterations()) * PLANE * PLANE);
}
BENCHMARK(BM_fftw_2d)->Unit(benchmark::kMillisecond)->UseRealTime();

// A command line on the field, fresh for every run. The first run, outside the timing, makes
// the plans a transform needs (BM_plan times that apart).
void BM_command(benchmark::State &st, const char *line)
{
  scene();
  bench_run_line(line);
  double cpu = 0;
  for (auto _ : st) {
    st.PauseTiming();
    scene();
    double start = bench_process_seconds();
    st.ResumeTiming();
    bench_run_line(line);
    cpu += bench_process_seconds() - start;
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * POINTS);
  st.counters["threads"] = anim.nprocs;
  st.counters["cpu_ms"] = 1e3 * cpu / double(st.iterations());
}
BENCHMARK_CAPTURE(BM_command, fft, "fft")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_command, median5, "median 5")->Unit(benchmark::kMillisecond)->UseRealTime();

// The 5^3 kernel e^(-(a^2 + b^2 + c^2) / 4), written once.
const std::string &kernel_file()
{
  static std::string name;
  if (name.empty()) {
    name = (fs::temp_directory_path() / "tavix-bench-5.kernel").string();
    FILE *f = std::fopen(name.c_str(), "w");
    std::fprintf(f, "5 5 5\n");
    for (int c = -2; c <= 2; c++)
      for (int b = -2; b <= 2; b++)
        for (int a = -2; a <= 2; a++)
          std::fprintf(f, "%.17g\n", std::exp(-(a * a + b * b + c * c) / 4.0));
    std::fclose(f);
  }
  return name;
}

void BM_convolve5(benchmark::State &st)
{
  std::string line = "convolve " + kernel_file();
  BM_command(st, line.c_str());
}
BENCHMARK(BM_convolve5)->Unit(benchmark::kMillisecond)->UseRealTime();

// Loading a 1000 x 1000 grid file resampled to 500 x 500.
void BM_resample_load(benchmark::State &st)
{
  static std::string name;
  if (name.empty()) {
    name = (fs::temp_directory_path() / "tavix-bench-plane.dat").string();
    FILE *f = std::fopen(name.c_str(), "wb");
    std::fprintf(f, "bench plane\n1000 1000 1 1 1 0\nstep 0\n");
    for (long p = 0; p < 1000000; p++) {
      float v = float(std::sin(0.01 * double(p % 1000)) * std::cos(0.013 * double(p / 1000)) +
                      0.002 * double(p % 1000));
      uint32_t w;
      std::memcpy(&w, &v, 4);
      const unsigned char b[4] = {(unsigned char)(w >> 24), (unsigned char)(w >> 16),
                                  (unsigned char)(w >> 8), (unsigned char)w};
      std::fwrite(b, 1, 4, f);
    }
    std::fclose(f);
  }
  scene();
  Object *obj = &objs[1];
  object_set_file_name(obj, name.c_str());
  obj->data.is_pfile = 0;
  obj->data.file_kind = 0;
  // The first load, outside the timing, makes the plans of the padded plane.
  obj->data.rsize_x = obj->data.rsize_y = 500;
  bench_silently([&] { load_object_files(obj, 1); });
  for (auto _ : st) {
    int ok = 0;
    bench_silently([&] { ok = load_object_files(obj, 1); });
    if (!ok)
      st.SkipWithError("the plane file could not be loaded");
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * 1000000);
}
BENCHMARK(BM_resample_load)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peers, run once for all operations.
const std::map<std::string, BenchPeerTime> &peer_times()
{
  static const std::map<std::string, BenchPeerTime> times =
      bench_peer_times("/usr/bin/python3 " TAVIX_FFT_PEERS " " + std::to_string(N) + " " +
                       std::to_string(PEER_RUNS));
  return times;
}

void BM_peer(benchmark::State &st, const char *op)
{
  auto it = peer_times().find(op);
  if (it == peer_times().end()) {
    st.SkipWithError("the peer did not run (python3-numpy, python3-scipy)");
    return;
  }
  for (auto _ : st)
    st.SetIterationTime(it->second.wall);
  st.SetItemsProcessed(int64_t(st.iterations()) * POINTS);
  st.counters["cpu_ms"] = 1e3 * it->second.cpu;
}
BENCHMARK_CAPTURE(BM_peer, numpy_fftn, "fftn")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_peer, numpy_fft_step, "fft_step")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_peer, scipy_median5, "median5")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_peer, scipy_convolve5, "convolve5")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace

BENCHMARK_MAIN();
