// The raw byte grid (its size from the name or the option) and RGB image files written by
// ImageMagick, as files and as image sets of objects.
#include <gtest/gtest.h>

#include "data/rgb_image.h"
#include "data_test_util.h"

TEST(ByteGrid, SizeFromTheOptionOrTheNameAfterItsLastDot)
{
  const struct {
    const char *option, *name;
    int ok, nx, ny, nz;
  } cases[] = {
      {nullptr, "head.v2.128x128x64", 1, 128, 128, 64},
      {"", "dir.d/vol.16x16x8", 1, 16, 16, 8},
      {"2x3x4", "vol.16x16x8", 1, 2, 3, 4}, // the option wins; the name is not read
      {"2x3x4", "noname", 1, 2, 3, 4},
      {nullptr, "vol.16x16", 0, 0, 0, 0},
      {nullptr, "nodot", 0, 0, 0, 0},
      {"0x3x4", "a", 0, 0, 0, 0},
      {"-2x3x4", "a", 0, 0, 0, 0},
      {"65536x65536x2", "a", 0, 0, 0, 0},        // more bytes than a grid may hold
      {"99999999999x1x1", "a", 0, 0, 0, 0},      // would wrap to 1215752191 when read as an int
      {nullptr, "v.4294967297x1x1", 0, 0, 0, 0}, // would wrap to 1
      {"2x3x", "a", 0, 0, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    int nx = 0, ny = 0, nz = 0;
    ZelFdCapture cap(2);
    int ok = read_byte_size(c.option, c.name, &nx, &ny, &nz);
    std::string err = cap.finish();
    EXPECT_EQ(ok, c.ok);
    if (ok) {
      EXPECT_EQ(nx, c.nx);
      EXPECT_EQ(ny, c.ny);
      EXPECT_EQ(nz, c.nz);
    } else {
      EXPECT_EQ(err.rfind("bfile: ", 0), 0u) << err;
    }
  }
}

TEST(ByteGrid, BytesAreKeptRawWithVolumeChannels)
{
  fresh_scene();
  Object &o = objs[1];
  ZelRun r = zel_test_run("bfile " + fixture("vol.a.b.4x3x2"));
  ASSERT_EQ(r.rc, 1) << r.text;
  const DataSet &d = o.data;
  EXPECT_EQ(d.file_kind, 1);
  EXPECT_EQ(d.ncomp, 1);
  EXPECT_EQ(d.nx * d.ny * d.nz, 24);
  EXPECT_EQ(d.comp_data[0], nullptr);
  auto *bytes = reinterpret_cast<const unsigned char *>(d.comp_data[1]);
  for (int n = 0; n < 24; n++)
    EXPECT_EQ(bytes[n], n);
  EXPECT_EQ(d.x_max, 3.0f);
  EXPECT_EQ(d.z_max, 1.0f);
  EXPECT_EQ(o.volume.dchannel, 1);
  EXPECT_EQ(o.volume.ochannel, 1);
  EXPECT_EQ(o.display_on, 1);
  EXPECT_EQ(zel_variable_get_int("NofTimesteps"), 1);

  // A size asking for more bytes than the file has: refused, the grid and its name stay.
  ZelFdCapture cap(2);
  r = zel_test_run("bfile -s 5x5x5 " + fixture("vol.a.b.4x3x2"));
  std::string err = cap.finish();
  EXPECT_EQ(r.rc, 0);
  EXPECT_NE(err.find("holds 24 bytes, 5x5x5 need 125"), std::string::npos) << err;
  EXPECT_EQ(d.nx, 4);
  EXPECT_EQ(d.nz, 2);
  EXPECT_EQ(reinterpret_cast<const unsigned char *>(d.comp_data[1])[23], 23);
}

namespace {

// picture.ppm of make_data_fixtures.py at column x, row y counted from the bottom.
int picture(int k, int x, int y)
{
  int top = 1 - y;
  const int rgb[3] = {40 * x + 100 * top, 200 - 30 * x, 7 * top + x};
  return rgb[k];
}

} // namespace

TEST(RgbImage, ImageMagickFilesDecodeToTheirPixels)
{
  const struct {
    const char *file;
    int bpc, zsize;
  } cases[] = {
      {"picture_rle.rgb", 1, 3},
      {"picture_raw.rgb", 1, 3},
      {"picture16.rgb", 2, 3},
      {"picture_rgba.rgb", 1, 4},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    FILE *f = FOpen(fixture(c.file).c_str(), "r");
    ASSERT_NE(f, nullptr);
    RgbImage im;
    ASSERT_EQ(rgb_open(f, &im), 1);
    EXPECT_EQ(im.xsize, 3);
    EXPECT_EQ(im.ysize, 2);
    EXPECT_EQ(im.zsize, c.zsize);
    EXPECT_EQ(im.bpc, c.bpc);
    uint16_t row[3];
    for (int k = 0; k < 3; k++)
      for (int y = 0; y < 2; y++) {
        ASSERT_EQ(rgb_get_row(&im, y, k, row), 1);
        for (int x = 0; x < 3; x++)
          EXPECT_EQ(row[x], picture(k, x, y) * (c.bpc == 2 ? 257 : 1)) << k << y << x;
      }
    if (c.zsize == 4) {
      ASSERT_EQ(rgb_get_row(&im, 0, 3, row), 1);
      EXPECT_EQ(row[0], 255);
    }
    FClose(f);
  }
}

TEST(RgbImage, DamagedFilesAreRefused)
{
  std::string rle = file_bytes(fixture("picture_rle.rgb"));
  std::string raw = file_bytes(fixture("picture_raw.rgb"));
  std::string bad_magic = raw, bad_bpc = raw, bad_offset = rle, bad_run = rle;
  bad_magic[1] = 0;
  bad_bpc[3] = 3;
  bad_offset[512] = 0x7f; // first row starts far past the end
  // The first run of the first row: a literal run longer than the row.
  uint32_t start = uint32_t(uint8_t(rle[512])) << 24 | uint32_t(uint8_t(rle[513])) << 16 |
                   uint32_t(uint8_t(rle[514])) << 8 | uint8_t(rle[515]);
  bad_run[start] = char(0x80 | 9);
  const struct {
    const char *what;
    std::string bytes;
    int open_ok;
    const char *message;
  } cases[] = {
      {"short header", raw.substr(0, 100), 0, "shorter than an image header"},
      {"bad magic", bad_magic, 0, "bad magic number"},
      {"bad depth", bad_bpc, 0, "1 or 2 bytes"},
      {"cut pixels", raw.substr(0, 520), 0, "shorter than its pixels"},
      {"cut tables", rle.substr(0, 520), 0, "shorter than its row tables"},
      {"row outside", bad_offset, 0, "outside the file"},
      {"bad run", bad_run, 1, "bad run-length coding"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    FILE *f = FOpenMemory(c.bytes.data(), c.bytes.size());
    RgbImage im;
    ZelFdCapture cap(2);
    int ok = rgb_open(f, &im);
    uint16_t row[3];
    if (ok)
      ok = rgb_get_row(&im, 0, 0, row) + 1;
    std::string err = cap.finish();
    EXPECT_EQ(ok, c.open_ok);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    FClose(f);
  }
}

TEST(RgbImage, RowsSharingOneRunListAreRefusedBeforeDecoding)
{
  // 394 KB declaring 16384 x 16384 x 3 rows, all pointing at one run list (made by the fixture
  // script): decoded, it would take gigabytes and half a minute.
  ImageChannels im;
  ZelFdCapture cap(2);
  EXPECT_EQ(read_image_channels(fixture("rgb_bomb.rgb").c_str(), &im), 0);
  std::string err = cap.finish();
  EXPECT_NE(err.find("the run lists are too short for the rows the tables declare"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("Can't open image file"), std::string::npos) << err;
  EXPECT_TRUE(im.rgb[0].empty());
}

TEST(ImageFile, LoadAddAndRefuse)
{
  fresh_scene();
  Object &o = objs[1];
  ZelFdCapture cap(2);
  ZelRun r = zel_test_run("ifile " + fixture("picture_rle.rgb"));
  std::string err = cap.finish();
  ASSERT_EQ(r.rc, 1) << err;
  EXPECT_NE(err.find("Reading file [" + fixture("picture_rle.rgb") + "], image size: [3,2]\n"),
            std::string::npos);
  const DataSet &d = o.data;
  EXPECT_EQ(d.ncomp, 3);
  EXPECT_EQ(d.nx, 3);
  EXPECT_EQ(d.ny, 2);
  EXPECT_EQ(d.nz, 1);
  EXPECT_EQ(o.dtype, DTYPE_IMAGE);
  EXPECT_EQ(o.image.image_type, 1);
  EXPECT_EQ(o.display_on, 1);
  for (int k = 0; k < 3; k++)
    EXPECT_FLOAT_EQ(d.comp_data[k + 1][4], float(picture(k, 1, 1)) / 255.0f) << k;

  // The same picture in 16 bits is normalised against its own depth.
  r = zel_test_run("ifile -a " + fixture("picture16.rgb"));
  ASSERT_EQ(r.rc, 1);
  EXPECT_EQ(o.step_count, 2);
  for (int k = 0; k < 3; k++)
    EXPECT_FLOAT_EQ(d.comp_data[k + 1][6 + 4], float(picture(k, 1, 1)) / 255.0f) << k;

  // A larger picture added is fitted to 3 x 2: zero-extended (cut) at the lower left corner.
  r = zel_test_run("ifile -a -z " + fixture("picture_big.rgb"));
  ASSERT_EQ(r.rc, 1);
  EXPECT_EQ(o.step_count, 3);
  EXPECT_EQ(d.nx, 3);
  // picture_big.ppm: red 10x, green 20 * (row from the top); bottom row is row 3 from the top.
  EXPECT_FLOAT_EQ(d.comp_data[1][12 + 2], 20.0f / 255.0f);
  EXPECT_FLOAT_EQ(d.comp_data[2][12 + 2], 60.0f / 255.0f);

  // A grey picture is refused; nothing changes.
  const float *before = d.comp_data[1];
  {
    ZelFdCapture grey(2);
    r = zel_test_run("ifile -a " + fixture("picture_grey.rgb"));
    err = grey.finish();
  }
  EXPECT_EQ(r.rc, 0);
  EXPECT_NE(err.find("has 1 channel; red, green and blue are needed"), std::string::npos) << err;
  EXPECT_EQ(o.step_count, 3);
  EXPECT_EQ(d.comp_data[1], before);
}

TEST(ImageFile, AddToDataThatIsNoImageSetReplacesIt)
{
  fresh_scene();
  Object &o = objs[1];
  ASSERT_EQ(load_named(&o, fixture("grid_vec3d.dat")), 1); // three components but 3-D
  ZelFdCapture cap(2);
  ZelRun r = zel_test_run("ifile -a " + fixture("picture_raw.rgb"));
  cap.finish();
  ASSERT_EQ(r.rc, 1);
  EXPECT_EQ(o.step_count, 1);
  EXPECT_EQ(o.data.nz, 1);
  EXPECT_EQ(o.data.nx, 3);
  EXPECT_FLOAT_EQ(o.data.comp_data[3][5], float(picture(2, 2, 1)) / 255.0f);

  // An unreadable image changes nothing.
  {
    ZelFdCapture none(2);
    r = zel_test_run("ifile nothing.rgb");
    EXPECT_NE(none.finish().find("Can't open image file [nothing.rgb]\n"), std::string::npos);
  }
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(o.data.nx, 3);
}

TEST(ImageFile, AddedStepGrowsEveryComponent)
{
  // A plane with four components counts as an image set: the fourth must hold the new step
  // too (zeros), or readers of step 1 would run past its end.
  fresh_scene();
  Object &o = objs[1];
  std::string bytes = "four\n3 2 1 4 1 0\ns\n" + std::string(4 * 6 * 4, '\0');
  ASSERT_EQ(read_bytes(&o, bytes), 1);
  ZelFdCapture cap(2);
  ZelRun r = zel_test_run("ifile -a " + fixture("picture_raw.rgb"));
  cap.finish();
  ASSERT_EQ(r.rc, 1);
  EXPECT_EQ(o.step_count, 2);
  EXPECT_EQ(o.data.ncomp, 4);
  for (int n = 6; n < 12; n++)
    EXPECT_EQ(o.data.comp_data[4][n], 0.0f) << n;
  EXPECT_FLOAT_EQ(o.data.comp_data[1][6 + 4], float(picture(0, 1, 1)) / 255.0f);
}
