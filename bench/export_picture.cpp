// Saved pictures of a 1024 x 768 window (a lit, banded wave surface drawn off-screen): the
// pixels encoded and written as JPEG, PNG and SGI RGB, beside vtkJPEGWriter and vtkPNGWriter on
// the same pixels (bench/export_picture_vtk.py) and ImageMagick's convert writing the SGI file
// with run-length rows, all in the same run.
#include "core/tavix.h"
#include "fileio/fileio.h"
#include "render/render.h"

#include "peer.h"
#include "wave_scene.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int W = 1024, H = 768;

struct Picture {
  std::vector<uint32_t> pixels;
  std::string raw; // the pixels as RGB bytes, top row first, for the peers
};

const Picture &picture()
{
  static Picture p;
  if (!p.pixels.empty())
    return p;
  bench_wave_scene(256, W, H);
  int w = 0, h = 0;
  if (!sv_grab_window(&p.pixels, &w, &h) || w != W || h != H) {
    std::fprintf(stderr, "no picture of the window\n");
    std::exit(1);
  }
  p.raw = "/tmp/bench_export_picture_" + std::to_string(getpid()) + ".raw";
  FILE *f = std::fopen(p.raw.c_str(), "wb");
  for (int y = H - 1; y >= 0; y--)
    for (int x = 0; x < W; x++) {
      uint32_t v = p.pixels[size_t(y) * W + size_t(x)];
      std::fputc(int(v & 255), f), std::fputc(int(v >> 8 & 255), f), std::fputc(int(v >> 16 & 255), f);
    }
  std::fclose(f);
  std::atexit([] { std::remove(p.raw.c_str()); });
  return p;
}

std::string out_file(const char *ext)
{
  return "/tmp/bench_export_picture_" + std::to_string(getpid()) + "." + ext;
}

// Encoding and writing the file, as the save command does after the redraw.
void BM_save_picture(benchmark::State &st, int format, const char *ext)
{
  const Picture &p = picture();
  std::string file = out_file(ext);
  size_t bytes = 0;
  for (auto _ : st) {
    std::vector<uint8_t> data;
    if (!sv_encode_picture(p.pixels.data(), W, H, format, nullptr, &data)) {
      st.SkipWithError("the encoder failed");
      return;
    }
    FILE *f = FOpen(file.c_str(), "w");
    FWrite(data.data(), 1, data.size(), f);
    FClose(f);
    bytes = data.size();
  }
  std::remove(file.c_str());
  st.counters["file_kB"] = double(bytes) / 1024;
  st.SetItemsProcessed(st.iterations() * long(W) * H);
}
BENCHMARK_CAPTURE(BM_save_picture, jpeg, SV_PICTURE_JPEG, "jpg")
    ->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK_CAPTURE(BM_save_picture, png, SV_PICTURE_PNG, "png")
    ->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK_CAPTURE(BM_save_picture, sgi, SV_PICTURE_SGI, "rgb")
    ->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void BM_vtk_writer(benchmark::State &st, const char *kind)
{
  const Picture &p = picture();
  std::string cmd = std::string("/usr/bin/python3 ") + TAVIX_VTK_PEER + " " + p.raw + " " +
                    std::to_string(W) + " " + std::to_string(H) + " " + kind + " " +
                    out_file(kind);
  if (!bench_vtk_peer_iterations(st, cmd))
    return;
  st.SetItemsProcessed(st.iterations() * long(W) * H);
}
BENCHMARK_CAPTURE(BM_vtk_writer, jpeg, "jpeg")
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_vtk_writer, png, "png")
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// ImageMagick's convert turning the same raw pixels into an SGI file with run-length rows: the
// whole command, as a user runs it.
void BM_convert_sgi(benchmark::State &st)
{
  const Picture &p = picture();
  std::string file = out_file("convert.rgb");
  std::string cmd = "convert -size " + std::to_string(W) + "x" + std::to_string(H) +
                    " -depth 8 rgb:" + p.raw + " -compress RLE sgi:" + file + " 2>/dev/null";
  for (auto _ : st) {
    auto t0 = std::chrono::steady_clock::now();
    int rc = std::system(cmd.c_str());
    auto t1 = std::chrono::steady_clock::now();
    if (rc != 0) {
      st.SkipWithError("convert did not run (imagemagick)");
      return;
    }
    st.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  std::remove(file.c_str());
  st.SetItemsProcessed(st.iterations() * long(W) * H);
}
BENCHMARK(BM_convert_sgi)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

BENCHMARK_MAIN();
