// Replays saved fuzz inputs through a libFuzzer entry point when no fuzzer runtime is linked.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace fs = std::filesystem;

static int run_file(const fs::path &path)
{
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
  return 1;
}

int main(int argc, char **argv)
{
  int count = 0;
  // An empty input is always worth a run.
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(""), 0);
  for (int i = 1; i < argc; i++) {
    fs::path dir(argv[i]);
    std::error_code ec;
    if (fs::is_regular_file(dir, ec)) {
      count += run_file(dir);
      continue;
    }
    if (!fs::is_directory(dir, ec))
      continue;
    for (const auto &entry : fs::recursive_directory_iterator(dir, ec))
      if (entry.is_regular_file())
        count += run_file(entry.path());
  }
  std::printf("replayed %d inputs\n", count);
  return 0;
}
