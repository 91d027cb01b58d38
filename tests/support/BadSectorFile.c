// A file system of one read-only file, "disk", that serves the bytes of a
// backing file but fails reads of chosen 512-byte sectors with EIO. A loop
// device over it is a drive with unreadable sectors, for the capture tests.
//
//   vellicor-bad-sector-file MOUNTPOINT -f --backing=FILE --bad=FIRST:COUNT[,FIRST:COUNT...]
//                            [--fail-times=N] [--delay-us=N]
//
// --fail-times=N: a bad sector fails only its first N reads (0: always).
// --delay-us=N: every read waits this long, so a test can stop a capture half-way.
#define FUSE_USE_VERSION 31

#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define SECTOR 512
#define MAX_AREAS 64

struct Options {
  char* backing;
  char* bad;
  int failTimes;
  int delayUs;
};

static struct Options g_options;
static int g_backing = -1;
static off_t g_size = 0;
static struct { int64_t first, count; } g_areas[MAX_AREAS];
static int g_areaCount = 0;
// Failed reads per sector of the bad areas, in area order.
static int* g_failures = NULL;
static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;

static const struct fuse_opt kOptionSpec[] = {
    {"--backing=%s", offsetof(struct Options, backing), 0},
    {"--bad=%s", offsetof(struct Options, bad), 0},
    {"--fail-times=%d", offsetof(struct Options, failTimes), 0},
    {"--delay-us=%d", offsetof(struct Options, delayUs), 0},
    FUSE_OPT_END,
};

static const char kName[] = "/disk";

static void* Init(struct fuse_conn_info* conn, struct fuse_config* cfg) {
  (void)conn;
  cfg->kernel_cache = 0;  // every read reaches us, so a retry is a new read
  cfg->direct_io = 0;
  return NULL;
}

static int GetAttr(const char* path, struct stat* st, struct fuse_file_info* fi) {
  (void)fi;
  memset(st, 0, sizeof *st);
  if (strcmp(path, "/") == 0) {
    st->st_mode = S_IFDIR | 0755;
    st->st_nlink = 2;
    return 0;
  }
  if (strcmp(path, kName) != 0) return -ENOENT;
  st->st_mode = S_IFREG | 0444;
  st->st_nlink = 1;
  st->st_size = g_size;
  return 0;
}

static int ReadDir(const char* path, void* buf, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info* fi,
                   enum fuse_readdir_flags flags) {
  (void)offset;
  (void)fi;
  (void)flags;
  if (strcmp(path, "/") != 0) return -ENOENT;
  fill(buf, ".", NULL, 0, 0);
  fill(buf, "..", NULL, 0, 0);
  fill(buf, kName + 1, NULL, 0, 0);
  return 0;
}

static int Open(const char* path, struct fuse_file_info* fi) {
  if (strcmp(path, kName) != 0) return -ENOENT;
  if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EACCES;
  return 0;
}

// True when [offset, offset + size) touches a sector that fails this time.
static int Fails(off_t offset, size_t size) {
  const int64_t first = offset / SECTOR;
  const int64_t end = (int64_t)((offset + (off_t)size + SECTOR - 1) / SECTOR);
  int fails = 0;
  pthread_mutex_lock(&g_lock);
  int base = 0;
  for (int a = 0; a < g_areaCount; base += (int)g_areas[a].count, ++a) {
    for (int64_t s = g_areas[a].first; s < g_areas[a].first + g_areas[a].count; ++s) {
      if (s < first || s >= end) continue;
      int* failures = &g_failures[base + (s - g_areas[a].first)];
      if (g_options.failTimes == 0 || *failures < g_options.failTimes) {
        ++*failures;
        fails = 1;
      }
    }
  }
  pthread_mutex_unlock(&g_lock);
  return fails;
}

static int Read(const char* path, char* buf, size_t size, off_t offset, struct fuse_file_info* fi) {
  (void)fi;
  if (strcmp(path, kName) != 0) return -ENOENT;
  if (g_options.delayUs > 0) usleep((useconds_t)g_options.delayUs);
  if (offset >= g_size) return 0;
  if ((off_t)size > g_size - offset) size = (size_t)(g_size - offset);
  if (Fails(offset, size)) return -EIO;
  const ssize_t n = pread(g_backing, buf, size, offset);
  return n < 0 ? -errno : (int)n;
}

static const struct fuse_operations kOperations = {
    .getattr = GetAttr,
    .open = Open,
    .read = Read,
    .readdir = ReadDir,
    .init = Init,
};

// "FIRST:COUNT,FIRST:COUNT" into g_areas.
static int ParseAreas(const char* text) {
  int total = 0;
  while (text && *text && g_areaCount < MAX_AREAS) {
    char* end = NULL;
    const long long first = strtoll(text, &end, 10);
    if (*end != ':') return -1;
    const long long count = strtoll(end + 1, &end, 10);
    if (first < 0 || count <= 0 || count > 100000 || (*end != ',' && *end != '\0')) return -1;
    g_areas[g_areaCount].first = first;
    g_areas[g_areaCount].count = count;
    ++g_areaCount;
    total += (int)count;
    text = *end == ',' ? end + 1 : end;
  }
  g_failures = calloc((size_t)total + 1, sizeof *g_failures);
  return g_failures ? 0 : -1;
}

int main(int argc, char* argv[]) {
  struct fuse_args args = FUSE_ARGS_INIT(argc, argv);
  if (fuse_opt_parse(&args, &g_options, kOptionSpec, NULL) != 0) return 2;
  if (!g_options.backing || ParseAreas(g_options.bad) != 0) {
    fprintf(stderr, "usage: %s MOUNTPOINT -f --backing=FILE --bad=FIRST:COUNT,...\n", argv[0]);
    return 2;
  }
  g_backing = open(g_options.backing, O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (g_backing < 0 || fstat(g_backing, &st) != 0) {
    perror(g_options.backing);
    return 1;
  }
  g_size = st.st_size;
  const int code = fuse_main(args.argc, args.argv, &kOperations, NULL);
  fuse_opt_free_args(&args);
  return code;
}
