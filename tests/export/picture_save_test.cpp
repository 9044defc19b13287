// Pictures of the window and of an object's image: the files ImageMagick identifies, SGI and
// PNG decoded to the drawn pixels, the PostScript page rendered by ghostscript, the page's
// fixed facts, the PNG's scene chunk, and refusals that leave an existing file as it was.
#include "render/render_fixture.h"
#include "support/image_compare.h"

#include "data/rgb_image.h"
#include "export/save.h"
#include "fileio/fileio.h"
#include "gfx/gfx_image.h"
#include "zel/zel_test_util.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

std::string slurp(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Standard output of a shell command.
std::string run(const std::string &cmd)
{
  std::string out = testing::TempDir() + "picture_run_" + std::to_string(getpid()) + ".txt";
  std::system((cmd + " >" + out + " 2>/dev/null").c_str());
  std::string text = slurp(out);
  std::remove(out.c_str());
  return text;
}

// Pixels of an SGI RGB file through the program's reader, alpha 255.
std::vector<uint32_t> read_sgi(const std::string &path, int *w, int *h)
{
  std::vector<uint32_t> px;
  FILE *f = FOpen(path.c_str(), "r");
  if (!f)
    return px;
  RgbImage image;
  if (rgb_open(f, &image) && image.zsize == 3 && image.bpc == 1) {
    *w = image.xsize, *h = image.ysize;
    px.assign(size_t(*w) * size_t(*h), 0xFF000000u);
    std::vector<uint16_t> row(static_cast<size_t>(*w));
    for (int z = 0; z < 3; z++)
      for (int y = 0; y < *h; y++) {
        if (!rgb_get_row(&image, y, z, row.data())) {
          px.clear();
          break;
        }
        for (int x = 0; x < *w; x++)
          px[size_t(y) * size_t(*w) + size_t(x)] |= uint32_t(row[size_t(x)] & 255) << (8 * z);
      }
  }
  FClose(f);
  return px;
}

std::vector<uint32_t> opaque(std::vector<uint32_t> px)
{
  for (uint32_t &p : px)
    p |= 0xFF000000u;
  return px;
}

class PictureSave : public OffscreenScene {
protected:
  void SetUp() override
  {
    OffscreenScene::SetUp();
    dir_ = testing::TempDir() + "picture_save_" + std::to_string(getpid()) + "_" +
           testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    std::filesystem::create_directories(dir_);
    // A tilted banded surface with a colour ramp: flat areas, edges and smooth shading.
    Object *o = fresh_object();
    make_grid_surface(o, 9);
    o->surface.contours.count = 8;
    objs[1].frame_rot[0][0] = -30;
    objs[1].frame_rot[2][0] = 20;
  }
  void TearDown() override
  {
    std::filesystem::remove_all(dir_);
    OffscreenScene::TearDown();
  }

  int save(int kind, int format, const std::string &file, int object = 1)
  {
    SaveRequest r;
    r.object = object;
    r.kind = kind;
    r.format = format;
    r.filename = file;
    ZelFdCapture cap(2);
    int ok = kind == SAVE_KIND_WINDOW ? save_window(r) : save_image(r);
    err_ = cap.finish();
    return ok;
  }

  std::string dir_, err_;
};

// Every format of the window: ImageMagick sees the window's size; SGI and PNG decode to the
// drawn pixels exactly, JPEG closely; ghostscript draws the PostScript page as the PNG.
TEST_F(PictureSave, WindowInEveryFormat)
{
  auto drawn = opaque(render());
  ASSERT_GT(count_non_background(drawn.data(), RW, RH, 0xFF000000u), 3000);
  const struct {
    int format;
    const char *file, *magick;
  } formats[] = {{SAVE_FORMAT_JPEG, "w.jpg", "JPEG"},
                 {SAVE_FORMAT_SGI, "w.rgb", "SGI"},
                 {SAVE_FORMAT_PNG, "w.png", "PNG"},
                 {SAVE_FORMAT_POSTSCRIPT, "w.ps", "PS"}};
  for (const auto &f : formats) {
    ASSERT_EQ(save(SAVE_KIND_WINDOW, f.format, dir_ + f.file), 1) << err_;
    if (f.format != SAVE_FORMAT_POSTSCRIPT) {
      EXPECT_EQ(run("identify -format '%m %w %h' " + dir_ + f.file),
                std::string(f.magick) + " 200 160");
    }
  }
  int w = 0, h = 0;
  std::vector<uint32_t> png, jpeg;
  ASSERT_TRUE(gfx_read_png((dir_ + "w.png").c_str(), &png, &w, &h));
  EXPECT_EQ(png, drawn);
  std::vector<uint32_t> sgi = read_sgi(dir_ + "w.rgb", &w, &h);
  ASSERT_EQ(w, RW);
  EXPECT_EQ(sgi, drawn);
  EXPECT_EQ(run("compare -metric AE " + dir_ + "w.png " + dir_ + "w.rgb null: 2>&1 | cat"), "0")
      << "ImageMagick decodes the SGI file differently";
  ASSERT_TRUE(gfx_read_jpeg((dir_ + "w.jpg").c_str(), &jpeg, &w, &h));
  long far = 0;
  for (size_t i = 0; i < jpeg.size(); i++)
    for (int c = 0; c < 24; c += 8)
      far += std::abs(int(jpeg[i] >> c & 255) - int(drawn[i] >> c & 255)) > 48;
  EXPECT_LT(far, long(jpeg.size() / 50));

  // A W x H point page at 72 dots per inch: one dot per pixel.
  std::string gs = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -g200x160 -dFIXEDMEDIA "
                   "-sOutputFile=" +
                   dir_ + "gs.png " + dir_ + "w.ps";
  std::system((gs + " >/dev/null 2>&1").c_str());
  std::vector<uint32_t> page;
  ASSERT_TRUE(gfx_read_png((dir_ + "gs.png").c_str(), &page, &w, &h)) << gs;
  ASSERT_EQ(w, RW);
  ASSERT_EQ(h, RH);
  long differ = 0;
  for (size_t i = 0; i < page.size(); i++)
    differ += page[i] != drawn[i];
  EXPECT_EQ(differ, 0) << "pixels where ghostscript's page differs from the PNG";
}

// The page of a 640 by 480 window: its sizes, and 480 rows of 3840 hexadecimal digits from the
// bottom row up.
TEST_F(PictureSave, PostScriptPageOfA640By480Window)
{
  ASSERT_EQ(gra_window(640, 480, -1, -1, 0), 1);
  auto drawn = render();
  std::string file = dir_ + "page.ps";
  ASSERT_EQ(save(SAVE_KIND_WINDOW, SAVE_FORMAT_POSTSCRIPT, file), 1) << err_;
  std::string ps = slurp(file);
  EXPECT_EQ(ps.substr(0, 15), "%!PS-Adobe-1.0\n");
  EXPECT_NE(ps.find("\n/W     640 def\n/H     480 def\n/BS     8 def\n/D     1920 string def\n"),
            std::string::npos);
  size_t at = ps.find("\n%%EndProlog 61 x 95 / 8 (1 1)\nG\n");
  ASSERT_NE(at, std::string::npos);
  std::istringstream rows(ps.substr(at + 33));
  std::string row;
  int count = 0;
  while (std::getline(rows, row)) {
    ASSERT_EQ(row.size(), 3840u) << "row " << count;
    if (count == 0) {
      char first[7];
      uint32_t p = drawn[0];
      std::snprintf(first, sizeof first, "%02x%02x%02x", p & 255, p >> 8 & 255, p >> 16 & 255);
      EXPECT_EQ(row.substr(0, 6), first);
    }
    count++;
  }
  EXPECT_EQ(count, 480);
}

// The object's pixel buffer: what it holds, not the window.
TEST_F(PictureSave, ImageWriterTakesTheObjectsBuffer)
{
  ImageParams &im = objs[1].image;
  const int w = 37, h = 23;
  im.pixels.resize(w * h);
  for (int i = 0; i < w * h; i++)
    im.pixels[i] = 0xFF000000u | uint32_t(i * 7 % 256) | uint32_t(i / w * 11) << 8 |
                   uint32_t(i % w * 5) << 16;
  im.built = 1;
  im.clip[0] = im.clip[1] = 0, im.clip[2] = w, im.clip[3] = h;
  std::vector<uint32_t> want(im.pixels.begin(), im.pixels.end());
  ASSERT_EQ(save(SAVE_KIND_IMAGE, SAVE_FORMAT_SGI, dir_ + "i.rgb"), 1) << err_;
  ASSERT_EQ(save(SAVE_KIND_IMAGE, SAVE_FORMAT_PNG, dir_ + "i.png"), 1) << err_;
  int gw = 0, gh = 0;
  EXPECT_EQ(read_sgi(dir_ + "i.rgb", &gw, &gh), want);
  EXPECT_EQ(gw, w);
  std::vector<uint32_t> png;
  ASSERT_TRUE(gfx_read_png((dir_ + "i.png").c_str(), &png, &gw, &gh));
  EXPECT_EQ(png, want);
  EXPECT_EQ(run("identify -format '%m %w %h' " + dir_ + "i.rgb"), "SGI 37 23");
}

// The scene chunk: compressed iTXt "tavix-scene" holding the text given, before the pixels.
TEST_F(PictureSave, PngCarriesTheSceneText)
{
  std::vector<uint32_t> px(12 * 5, 0xFF336699u);
  std::vector<uint8_t> bytes;
  std::string scene;
  for (int i = 0; i < 200; i++)
    scene += "# line " + std::to_string(i) + " of a scene with its \"quotes\" and $vars\n";
  ASSERT_TRUE(gfx_encode_png_rgb(px.data(), 12, 5, &bytes, "tavix-scene", scene.c_str()));
  std::string file = dir_ + "s.png";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                              std::streamsize(bytes.size()));
  EXPECT_EQ(run("/usr/bin/python3 " TAVIX_TEST_SOURCE_DIR "/export/picture_scene.py " + file),
            scene);
  EXPECT_LT(bytes.size(), scene.size() / 4) << "the chunk is not compressed";
  std::vector<uint32_t> back;
  int w = 0, h = 0;
  ASSERT_TRUE(gfx_decode_png(bytes.data(), bytes.size(), &back, &w, &h));
  EXPECT_EQ(back, px);
  // Without a text there is no chunk.
  ASSERT_TRUE(gfx_encode_png_rgb(px.data(), 12, 5, &bytes, "tavix-scene", ""));
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                              std::streamsize(bytes.size()));
  EXPECT_EQ(run("/usr/bin/python3 " TAVIX_TEST_SOURCE_DIR "/export/picture_scene.py " + file),
            "no chunk\n");
}

// Refusals: a message and the existing file untouched.
TEST_F(PictureSave, RefusalsLeaveTheTargetAsItWas)
{
  std::string target = dir_ + "keep.jpg";
  const std::string old = "an earlier picture";
  struct Case {
    int kind, format;
    const char *message;
  } cases[] = {
      {SAVE_KIND_IMAGE, SAVE_FORMAT_JPEG, "Object has no image."},
      {SAVE_KIND_IMAGE, SAVE_FORMAT_NATIVE, "pictures are saved as"},
      {SAVE_KIND_WINDOW, SAVE_FORMAT_BYTE, "pictures are saved as"},
  };
  for (const Case &c : cases) {
    std::ofstream(target, std::ios::binary) << old;
    EXPECT_EQ(save(c.kind, c.format, target), 0);
    EXPECT_NE(err_.find(c.message), std::string::npos) << err_;
    EXPECT_EQ(slurp(target), old);
  }
  EXPECT_EQ(save(SAVE_KIND_WINDOW, SAVE_FORMAT_PNG, dir_ + "no/such/dir/w.png"), 0);
  EXPECT_NE(err_.find("Unable to open file"), std::string::npos) << err_;

  // Without graphics: a message, nothing written.
  gfx_close();
  gra_forget_buffers();
  ASSERT_EQ(gra_initgraphics('n', 1.25f, RW, RH, -1, -1), 'n');
  EXPECT_EQ(save(SAVE_KIND_WINDOW, SAVE_FORMAT_JPEG, target), 0);
  EXPECT_NE(err_.find("-n"), std::string::npos) << err_;
  EXPECT_EQ(slurp(target), old);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_),
                          std::filesystem::directory_iterator()),
            1);
}

} // namespace
