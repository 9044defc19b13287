// fuzz/fileio_server.cpp -- the test file server's session fed arbitrary request bytes.
//
// The input is the whole request stream of one client; the replies go to /dev/null. The served
// tree (two small files, one directory, a link leading out) is made afresh for every input so
// writes of one input cannot change the next.
#include "fileserver_session.h"

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path make_root()
{
  std::string pattern = (fs::temp_directory_path() / "tavix-fuzz-server-XXXXXX").string();
  if (!mkdtemp(pattern.data()))
    std::abort();
  return pattern;
}

void fill_root(const fs::path &root)
{
  std::error_code ec;
  for (const auto &entry : fs::directory_iterator(root, ec))
    fs::remove_all(entry.path(), ec);
  fs::create_directories(root / "sub", ec);
  std::ofstream(root / "a") << "12 3.5 word\nsecond line\n";
  std::ofstream(root / "sub" / "b") << std::string(300, 'b');
  fs::create_symlink("/etc/hostname", root / "out", ec);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static const fs::path root = make_root();
  static const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
  fill_root(root);
  int in = memfd_create("requests", MFD_CLOEXEC);
  if (in < 0 || sink < 0 || (size && write(in, data, size) != ssize_t(size)) ||
      lseek(in, 0, SEEK_SET) != 0)
    std::abort();
  FileServerConfig config;
  config.root_fd = open(root.c_str(), O_DIRECTORY | O_PATH | O_CLOEXEC);
  config.writable = true;
  fileserver_session(in, sink, config);
  close(config.root_fd);
  close(in);
  return 0;
}
