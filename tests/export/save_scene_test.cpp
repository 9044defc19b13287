// The scene script as written: section order, the lines of the edge cases, quoting, and the
// state lines that stay as they were for default settings.
#include "core/overlay.h"
#include "core/tavix.h"
#include "data/image_files.h"
#include "export/save.h"
#include "render/gra_cmap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Runs save_anim_stream into an in-memory stream and returns what it wrote. open_memstream sets
// text and size only once the stream is flushed, so the copy into the string must come after
// fclose. free releases the buffer the stream allocated.
std::string script()
{
  char *text = nullptr;
  size_t size = 0;
  FILE *f = open_memstream(&text, &size);
  EXPECT_EQ(save_anim_stream(f), 1);
  std::fclose(f);
  std::string s(text, size);
  std::free(text);
  return s;
}

// Splits text at each '\n' and drops the newline. An empty text gives no lines, and a trailing
// newline adds no empty last line: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> lines_of(const std::string &text)
{
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The lines starting with prefix.
std::vector<std::string> lines_with(const std::string &text, const std::string &prefix)
{
  std::vector<std::string> found;
  // compare looks at no more than prefix.size() characters of l, so a line shorter than the prefix
  // never matches.
  for (const std::string &l : lines_of(text))
    if (l.compare(0, prefix.size(), prefix) == 0)
      found.push_back(l);
  return found;
}

// Counts whole lines that begin with prefix, not occurrences inside lines. "dtype contours" is
// therefore never counted under "contours ".
int count(const std::string &text, const std::string &prefix)
{
  return int(lines_with(text, prefix).size());
}

// The text of object i's block.
std::string block(const std::string &text, int i)
{
  std::string begin = "### OBJECT " + std::to_string(i) + " BEGIN\n";
  std::string end = "### OBJECT " + std::to_string(i) + " END\n";
  size_t a = text.find(begin), b = text.find(end);
  if (a == std::string::npos || b == std::string::npos)
    return "";
  return text.substr(a, b - a);
}

// Every object other than 0 and 1 gets alloc_object with 0. Each test then decides which object
// blocks appear.
void fresh_scene()
{
  default_scene();
  for (Object &o : objs)
    if (&o != &objs[0] && &o != &objs[1])
      alloc_object(&o, 0);
  // tc is the number of text records written. At 0 the script has no "### TEXTS" section, and
  // TextsAndDataFiles raises it to 3.
  tc = 0;
  // These are exact binary fractions, so the background line can be compared as the text "0.25 0.5
  // 0.75".
  Cmap[0].rgb = {0.25f, 0.5f, 0.75f};
  Cmap[0].count = 1;
}

TEST(SaveScene, NoObjectWithTracks)
{
  fresh_scene();
  // Objects 0 and 1 also get 0 here, which leaves a script of only lights, background, empty
  // definitions, frame and current object.
  alloc_object(&objs[0], 0);
  alloc_object(&objs[1], 0);
  std::string s = script();
  std::string head = "\n### LIGHTS\n\nlightning on\n\n";
  EXPECT_EQ(s.substr(0, head.size()), head);
  // All eight light lines are written even when no object has tracks.
  EXPECT_EQ(count(s, "light -p"), 8);
  // The tail starts at the section whose title is empty, just before the background line.
  size_t tail = s.find("\n### \n");
  ASSERT_NE(tail, std::string::npos);
  EXPECT_EQ(s.substr(tail), "\n### \nbackground 0.25 0.5 0.75\n\n### OBJECT DEFINITIONS\n"
                            "\n### CURRENT FRAME(S)\nframe 0\n\n### CURRENT OBJECT(S)\nobject 1\n");
  // Camera lines are written only inside an object block, so none appear here.
  EXPECT_EQ(count(s, "camera"), 0);
  EXPECT_EQ(s.find("### TEXTS"), std::string::npos);
}

TEST(SaveScene, CameraLinesGoWithTheFirstObjectWithKeyFrames)
{
  fresh_scene();
  alloc_object(&objs[0], 0);
  anim.frame_count = 2;
  // A camera is allocated for both frames. A different near value in frame 1 tells its line apart
  // from frame 0's.
  alloc_camera(&anim, 2, 1);
  anim.cam_near[1] = 0.5f;
  object_use(&objs[1], 2);
  object_use(&objs[3], 2);
  std::string s = script();
  std::string first = block(s, 1), second = block(s, 3);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  // Only the first object with key frames, object 1, carries the camera lines, one per frame.
  // Object 3 gets none.
  EXPECT_EQ(count(first, "camera"), 2);
  EXPECT_EQ(count(second, "camera"), 0);
  EXPECT_EQ(count(s, "camera"), 2);
  EXPECT_EQ(lines_with(first, "camera")[0],
            "camera -N 0.05 -F 20 -f0 0 7 -t 0 0 0 -r 1 -p on");
  // "camera -N 0.5 -F 1" is 18 characters long, so the comparison stops inside the far value.
  EXPECT_EQ(lines_with(first, "camera")[1].substr(0, 18), "camera -N 0.5 -F 1");
  // The camera line follows directly after the frame's rot, trans and scale lines in FRAME DEFS.
  EXPECT_NE(first.find("\n### FRAME DEFS\ntimesteps 0 0 1\nframe 0\ntime 0\nrot 0 0 0\n"
                       "trans 0 0 0\nscale 1 1 1\ncamera"),
            std::string::npos);
  // A twist is written only when there is one.
  anim.twist = 15;
  // With twist 0 the line has no -T, as the first check shows. With twist 15, " -T 15" is
  // appended.
  EXPECT_EQ(lines_with(block(script(), 1), "camera")[0],
            "camera -N 0.05 -F 20 -f0 0 7 -t 0 0 0 -r 1 -p on -T 15");
}

TEST(SaveScene, ObjectBlockLines)
{
  fresh_scene();
  Object &o = objs[1];
  o.smooth_shade = 1;
  o.smooth_angle = 40;
  o.contlin.contours.levels = {0.2f, 0.4f};
  o.isosurface.contours.levels = {0.5f};
  o.surface.contours.levels = {0.3f};
  o.surface.contours.count = 4;
  o.data.ncomp = 2;
  o.data.fscale_auto[0] = o.data.fscale_auto[1] = o.data.fscale_auto[2] = 0;
  o.data.comp_min[2] = -1, o.data.comp_max[2] = 3;
  std::string b = block(script(), 1);
  EXPECT_EQ(count(b, "smoothshade"), 1);
  EXPECT_EQ(lines_with(b, "smoothshade")[0], "smoothshade -s on -a 40");
  // Explicit levels: no contours line for contour lines or isosurfaces, but the surface block
  // always has one.
  EXPECT_NE(b.find("surf -z 1\ncontours 4 "), std::string::npos);
  // The contour-line block goes straight from "surf 0" to cmap, with no contours line.
  EXPECT_NE(b.find("dtype contours\nsurf 0\ncmap"), std::string::npos);
  EXPECT_NE(b.find("dtype isosurface\ncmap"), std::string::npos);
  // The only line that starts with "contours " is the surface's, "contours 4 ...".
  EXPECT_EQ(count(b, "contours "), 1);
  // One material line is written for each of the MAX_MATERIALS slots.
  EXPECT_EQ(count(b, "material "), MAX_MATERIALS);
  EXPECT_EQ(lines_with(b, "material 0 ")[0].substr(0, 16), "material 0 -o1 -");
  // Every slot with a fixed range, the last component included.
  EXPECT_EQ(count(b, "fscale"), 3);
  // With ncomp 2, slots 0, 1 and 2 are written, so the slots run up to and including ncomp.
  EXPECT_EQ(lines_with(b, "fscale 2")[0], "fscale 2 -1 3");
  // Default display state writes the plain lines.
  EXPECT_EQ(lines_with(b, "displace")[0].substr(0, 9), "displace ");
  // A worked case: axis 2 gives -y, relative adds -r, and the factor follows as 0.5.
  o.displace_axis = 2;
  o.displace_relative = 1;
  o.displace_factor = 0.5f;
  EXPECT_EQ(lines_with(block(script(), 1), "displace")[0], "displace -y -r 0.5");
}

TEST(SaveScene, TextsAndDataFiles)
{
  fresh_scene();
  tc = 3;
  // The three texts test quoting. The plain word stays bare and the space forces single quotes.
  // The apostrophe closes the quote, is escaped as \' and reopens it, and $HOME stays literal.
  const char *words[3] = {"plain", "two words", "it's $HOME"};
  for (int i = 0; i < 3; i++) {
    texts[i] = TextRecord{};
    texts[i].size = 12, texts[i].x = 0.5f, texts[i].y = -1;
    texts[i].red = 1;
    std::snprintf(texts[i].font, sizeof texts[i].font, "Helvetica");
    std::snprintf(texts[i].text, sizeof texts[i].text, "%s", words[i]);
  }
  texts[2].centred = 1;
  Object &o = objs[1];
  object_set_file_name(&o, "data dir/a.dat");
  std::string s = script();
  std::vector<std::string> t = lines_with(s, "text");
  ASSERT_EQ(t.size(), 3u);
  // All three records have red 1, yet only the later two lines carry -a and -C 1 0 0.
  EXPECT_EQ(t[0], "text -s 12 -x 0.5 -y -1 -f Helvetica plain");
  EXPECT_EQ(t[1], "text -a -s 12 -x 0.5 -y -1 -C 1 0 0 -f Helvetica 'two words'");
  // centred adds -c just before -f.
  EXPECT_EQ(t[2], "text -a -s 12 -x 0.5 -y -1 -C 1 0 0 -c -f Helvetica 'it'\\''s $HOME'");

  // is_pfile selects pfile. file_kind 1 selects bfile with the size nx x ny x nz written as 3x4x5.
  // A space forces quotes, and the name stdin gives a comment line instead.
  const struct {
    int is_pfile, file_kind;
    const char *name, *line;
  } files[] = {
      {0, 0, "a.dat", "dfile a.dat"},
      {1, 0, "mesh.p", "pfile mesh.p"},
      {0, 1, "vol.raw", "bfile -s 3x4x5 vol.raw"},
      {0, 0, "data dir/a.dat", "dfile 'data dir/a.dat'"},
      {0, 0, "stdin", "# dfile stdin: read from the standard input, not saved"},
  };
  for (const auto &f : files) {
    SCOPED_TRACE(f.name);
    o.data.is_pfile = f.is_pfile, o.data.file_kind = f.file_kind;
    o.data.nx = 3, o.data.ny = 4, o.data.nz = 5;
    object_set_file_name(&o, f.name);
    std::string b = block(script(), 1);
    EXPECT_EQ(lines_of(b)[2], f.line);
  }
  object_set_file_name(&o, "");
  image_files_record(1, {"photo.rgb", 0, 0});
  image_files_record(1, {"next one.rgb", 1, 1});
  std::string b = block(script(), 1);
  EXPECT_EQ(lines_of(b)[2], "ifile photo.rgb");
  EXPECT_EQ(lines_of(b)[3], "ifile -a -z 'next one.rgb'");
}

TEST(SaveScene, LightLines)
{
  fresh_scene();
  std::string s = script();
  std::vector<std::string> l = lines_with(s, "light -p");
  ASSERT_EQ(l.size(), 8u);
  // Each light line ends with the light's index and its on/off state, here " 7 off".
  EXPECT_EQ(l[7].substr(l[7].size() - 6), " 7 off");
  anim.lights[7].position[3] = 1;
  // Setting position[3] to 1 makes the line carry "-l local" before the index.
  EXPECT_NE(lines_with(script(), "light -p")[7].find(" -l local 7 "), std::string::npos);
}

TEST(SaveScene, UnwritablePathWritesNothing)
{
  fresh_scene();
  testing::internal::CaptureStderr();
  // On an open failure save_anim returns 0, prints one line and creates nothing.
  EXPECT_EQ(save_anim("/nonexistent-dir/s.cmd"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Unable to open file [/nonexistent-dir/s.cmd] for writeing.\n");
  // mkdtemp replaces the XXXXXX in place, so dir then holds the real path.
  char dir[] = "/tmp/savesceneXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/s.cmd";
  testing::internal::CaptureStderr();
  EXPECT_EQ(save_anim(path.c_str()), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Saveing status to file [" + path + "].\n");
  FILE *f = std::fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::string written;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    written.append(buffer, n);
  std::fclose(f);
  // The saved file is byte for byte what save_anim_stream writes.
  EXPECT_EQ(written, script());
  std::remove(path.c_str());
  // rmdir only succeeds because s.cmd was removed just before.
  rmdir(dir);
}

} // namespace
