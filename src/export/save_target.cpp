// export/save_target.cpp -- writing a file so that a failed save leaves the old one in place.
#include "export/save.h"

#include "fileio/fileio.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file layer treats a name with a colon after its first character as host:path.
bool is_remote(const char *name)
{
  const char *colon = std::strchr(name, ':');
  // A colon at the very start does not make a name remote.
  return colon && colon != name;
}

} // namespace

// Null-terminated and indexed by the kind and format numbers, as save_line and save_not_available
// use them.
const char *const save_kind_names[] = {"scene",   "data",    "image", "window",
                                       "vtkgrid", "vtkpoly", nullptr};
const char *const save_format_names[] = {"default", "native",     "ascii", "byte", "sizebyte",
                                         "jpeg",    "sgi",        "postscript", "png", nullptr};

int save_not_available(int kind)
{
  const char *name = kind >= 0 && kind < SAVE_KIND_COUNT ? save_kind_names[kind] : "?";
  std::fprintf(stderr, "save: %s is not available in this version\n", name);
  return 0;
}

int save_target_open(SaveTarget *target, const char *name)
{
  target->name = name;
  target->temp.clear();
  target->stream = nullptr;
  // A remote name is written in place through the file layer, with no temporary file.
  if (is_remote(name)) {
    target->stream = FOpen(name, "w");
  } else {
    // The temporary file sits beside the target, named after it with a random suffix, so a rename
    // can replace the target.
    std::string pattern = std::string(name) + ".XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd >= 0) {
      target->stream = fdopen(fd, "w");
      if (target->stream) {
        target->temp = pattern;
        // mkstemp makes the file private; a saved file gets the usual permissions.
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
      } else {
        // fdopen failed: the descriptor is closed and the empty temporary file removed.
        close(fd);
        unlink(pattern.c_str());
      }
    }
  }
  if (!target->stream) {
    std::fprintf(stderr, "Unable to open file [%s] for writeing.\n", name);
    return 0;
  }
  return 1;
}

int save_target_commit(SaveTarget *target, int ok)
{
  if (!target->stream)
    return 0;
  // Each stream is closed by the layer that opened it; a failed close fails the save.
  int closed = target->temp.empty() ? FClose(target->stream) : std::fclose(target->stream);
  target->stream = nullptr;
  ok = ok && closed == 0;
  // The old file is replaced only when every write and the close succeeded.
  if (ok && !target->temp.empty())
    ok = std::rename(target->temp.c_str(), target->name.c_str()) == 0;
  if (!ok) {
    // On failure the temporary file is removed and the target stays as it was.
    if (!target->temp.empty())
      unlink(target->temp.c_str());
    std::fprintf(stderr, "save: writing file [%s] failed\n", target->name.c_str());
  }
  target->temp.clear();
  return ok;
}

// Closes without a message; a remote file keeps whatever was already written.
void save_target_abandon(SaveTarget *target)
{
  if (!target->stream)
    return;
  if (target->temp.empty()) {
    FClose(target->stream);
  } else {
    std::fclose(target->stream);
    unlink(target->temp.c_str());
  }
  target->stream = nullptr;
  target->temp.clear();
}
