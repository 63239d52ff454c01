/* sharefs: a passthrough FUSE file system that plays one workstation's view of
 * a network share. The source folder is the server; each mount is a client
 * with its own kernel cache of pages and attributes (kept between opens while
 * the file's time and size stay, refreshed after SHAREFS_ATTR seconds), and
 * record locks and flock go to the source file, so that they hold across
 * mounts as a lock manager's do. A file opened with O_DIRECT is read and
 * written past the cache (as NFS and SMB clients do). Files removed while
 * open stay as hidden files until their last close, as on NFS.
 *   sharefs SOURCE_DIR MOUNTPOINT [fuse options]
 * Environment: SHAREFS_US  wait per operation in microseconds (default 0)
 *              SHAREFS_ATTR attribute and entry cache time in seconds (default 1)
 *              SHAREFS_DIRECT=1 one machine's view: every open past the
 *                cache, locks kept by the machine's own kernel
 *              SHAREFS_STATS file for the count of each operation at unmount
 *              SHAREFS_ALIGN=N a file opened with O_DIRECT is read and
 *                written only at offsets and in lengths that are multiples
 *                of N bytes, else EINVAL: a server handing O_DIRECT on to a
 *                disk that takes whole blocks only
 *              SHAREFS_RELEASE_US=N the last close of an open file lets go
 *                of its locks N microseconds late (a server that hears of
 *                the close after the client has returned from it)
 * Unmount with fusermount3 -u MOUNTPOINT. */
#define FUSE_USE_VERSION 31
#define _GNU_SOURCE
#include <fuse.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static char src[4096];
static long wait_us = 0;
static double attr_s = 1.0;
static int all_direct = 0;
static long align = 0;
static long release_us = 0;
/* handles (source descriptors) opened with O_DIRECT, for SHAREFS_ALIGN */
enum { N_FH = 65536 };
static atomic_char direct_fh[N_FH];

enum { K_GETATTR, K_READDIR, K_OPEN, K_CREATE, K_READ, K_WRITE, K_TRUNC, K_UNLINK, K_RENAME, K_MKDIR, K_FSYNC,
       K_LOCK, K_OTHER, K_N };
static const char *names[K_N] = {"getattr", "readdir", "open", "create", "read", "write", "truncate",
                                 "unlink", "rename", "mkdir", "fsync", "lock", "other"};
static atomic_long counts[K_N];

static void trip(int op) {
  atomic_fetch_add(&counts[op], 1);
  if (wait_us > 0) {
    struct timespec t = {wait_us / 1000000, (wait_us % 1000000) * 1000};
    nanosleep(&t, NULL);
  }
}
static void full(char *out, const char *path) { snprintf(out, 4096, "%s%s", src, path); }
#define P(v) char v[4096]; full(v, path)

/* ---- locks
 * Each (file, lock owner) has a descriptor of its own on the source file and
 * takes open-file-description locks there: the owner's locks then conflict
 * with every other owner's, on this mount and on the others. A POSIX owner
 * (a process) may use several handles of the file; an OFD owner (one open
 * file) uses its own handle only. The descriptor is closed when the last
 * handle that used it is released, which lets go of what the owner still
 * holds (an OFD owner's locks end with its last close). */
struct owner_fd {
  dev_t dev;
  ino_t ino;
  uint64_t owner;
  int fd;
  int nfh;
  uint64_t *fhs;
  pid_t locker; /* the one process that locked through it; -1: several */
  struct owner_fd *next;
};
static struct owner_fd *owners;
static pthread_mutex_t owners_m = PTHREAD_MUTEX_INITIALIZER;

/* The descriptor for fi's file and lock owner, made when create is set
 * (-1 with errno otherwise); fi's handle is noted as a user. */
static int owner_fd(struct fuse_file_info *fi, int create, int fl_locking) {
  struct stat st;
  if (fstat((int)fi->fh, &st) < 0) return -1;
  pthread_mutex_lock(&owners_m);
  struct owner_fd *o = owners;
  while (o && !(o->dev == st.st_dev && o->ino == st.st_ino && o->owner == fi->lock_owner)) o = o->next;
  if (!o) {
    if (!create) {
      pthread_mutex_unlock(&owners_m);
      errno = ENOENT;
      return -1;
    }
    char self[64];
    snprintf(self, sizeof self, "/proc/self/fd/%d", (int)fi->fh);
    int acc = fcntl((int)fi->fh, F_GETFL) & O_ACCMODE;
    int fd = open(self, acc | O_CLOEXEC);
    if (fd < 0) {
      int e = errno;
      pthread_mutex_unlock(&owners_m);
      errno = e;
      return -1;
    }
    o = calloc(1, sizeof *o);
    if (!o) abort();
    o->dev = st.st_dev;
    o->ino = st.st_ino;
    o->owner = fi->lock_owner;
    o->fd = fd;
    o->next = owners;
    owners = o;
  }
  int seen = 0;
  for (int i = 0; i < o->nfh; i++) seen |= o->fhs[i] == fi->fh;
  if (!seen) {
    o->fhs = realloc(o->fhs, sizeof *o->fhs * (size_t)(o->nfh + 1));
    if (!o->fhs) abort();
    o->fhs[o->nfh++] = fi->fh;
  }
  pid_t pid = fuse_get_context()->pid;
  if (fl_locking && o->locker != pid) o->locker = o->locker == 0 ? pid : -1;
  int fd = o->fd;
  pthread_mutex_unlock(&owners_m);
  return fd;
}

/* The handle fh is closed: descriptors no other handle uses are closed too. */
static void owners_release(uint64_t fh) {
  pthread_mutex_lock(&owners_m);
  struct owner_fd **p = &owners;
  while (*p) {
    struct owner_fd *o = *p;
    for (int i = 0; i < o->nfh; i++)
      if (o->fhs[i] == fh) o->fhs[i--] = o->fhs[--o->nfh];
    if (o->nfh == 0) {
      close(o->fd);
      free(o->fhs);
      *p = o->next;
      free(o);
    } else {
      p = &o->next;
    }
  }
  pthread_mutex_unlock(&owners_m);
}

/* The library notes each lock set through this mount in a table of its own
 * and answers a test from that table before asking here. Nobody tells it
 * when an open file's locks end with the file's last close, so a lock the
 * source has let go would be reported held on this mount for good. The
 * source holds every lock: a lock that was set is handed back to the
 * library as an unlock of its range, and its table keeps nothing. */
static void forget_in_library(struct flock *fl) { fl->l_type = F_UNLCK; }

static int x_lock(const char *path, struct fuse_file_info *fi, int cmd, struct flock *fl) {
  (void)path;
  trip(K_LOCK);
  /* an unlock of an owner that never locked here (every flush sends one) */
  int fd = owner_fd(fi, fl->l_type != F_UNLCK || cmd == F_GETLK, cmd != F_GETLK && fl->l_type != F_UNLCK);
  if (fd < 0) return errno == ENOENT && fl->l_type == F_UNLCK ? 0 : -errno;
  struct flock l = *fl;
  l.l_pid = 0;
  int c = cmd == F_GETLK ? F_OFD_GETLK : cmd == F_SETLKW ? F_OFD_SETLKW : F_OFD_SETLK;
  if (c != F_OFD_SETLKW) {
    if (fcntl(fd, c, &l) < 0) return -errno;
  } else {
    /* a wait tries again and again (as an NFSv4 client does), so that a
     * waiter interrupted or killed ends its wait at once */
    long pause_us = 500;
    while (fcntl(fd, F_OFD_SETLK, &l) < 0) {
      if (errno != EAGAIN && errno != EACCES) return -errno;
      if (fuse_interrupted()) return -EINTR;
      struct timespec t = {0, pause_us * 1000};
      nanosleep(&t, NULL);
      if (pause_us < 10000) pause_us *= 2;
      l = *fl;
      l.l_pid = 0;
    }
  }
  if (cmd == F_GETLK) {
    *fl = l;
    fl->l_pid = l.l_type == F_UNLCK ? 0 : 1; /* the holder is on some machine */
  } else {
    forget_in_library(fl);
  }
  return 0;
}

static int x_flock(const char *path, struct fuse_file_info *fi, int op) {
  (void)path;
  trip(K_LOCK);
  if ((op & LOCK_NB) || (op & LOCK_UN)) return flock((int)fi->fh, op) < 0 ? -errno : 0;
  long pause_us = 500;
  while (flock((int)fi->fh, op | LOCK_NB) < 0) {
    if (errno != EWOULDBLOCK) return -errno;
    if (fuse_interrupted()) return -EINTR;
    struct timespec t = {0, pause_us * 1000};
    nanosleep(&t, NULL);
    if (pause_us < 10000) pause_us *= 2;
  }
  return 0;
}

/* ---- files */

static int x_getattr(const char *path, struct stat *st, struct fuse_file_info *fi) {
  trip(K_GETATTR);
  int r = fi ? fstat((int)fi->fh, st) : ({ P(p); lstat(p, st); });
  return r < 0 ? -errno : 0;
}
static int x_readdir(const char *path, void *buf, fuse_fill_dir_t fill, off_t off, struct fuse_file_info *fi,
                     enum fuse_readdir_flags fl) {
  (void)off; (void)fi; (void)fl;
  trip(K_READDIR);
  P(p);
  DIR *d = opendir(p);
  if (!d) return -errno;
  struct dirent *e;
  while ((e = readdir(d))) {
    struct stat st = {0};
    st.st_ino = e->d_ino;
    st.st_mode = (mode_t)e->d_type << 12;
    if (fill(buf, e->d_name, &st, 0, 0)) break;
  }
  closedir(d);
  return 0;
}
/* O_DIRECT is the client's own matter: the source is opened without it */
static void opened(struct fuse_file_info *fi, int fd) {
  fi->fh = (uint64_t)fd;
  fi->direct_io = all_direct || (fi->flags & O_DIRECT) != 0;
  if (fd < N_FH) atomic_store(&direct_fh[fd], (fi->flags & O_DIRECT) != 0);
}
/* SHAREFS_ALIGN: an unaligned transfer through an O_DIRECT handle */
static int refused(struct fuse_file_info *fi, size_t n, off_t off) {
  if (align <= 0 || fi->fh >= N_FH || !atomic_load(&direct_fh[fi->fh])) return 0;
  return off % align != 0 || (long)(n % (size_t)align) != 0;
}
static int x_open(const char *path, struct fuse_file_info *fi) {
  trip(K_OPEN);
  P(p);
  int fd = open(p, fi->flags & ~O_DIRECT);
  if (fd < 0) return -errno;
  opened(fi, fd);
  return 0;
}
static int x_create(const char *path, mode_t mode, struct fuse_file_info *fi) {
  trip(K_CREATE);
  P(p);
  int fd = open(p, fi->flags & ~O_DIRECT, mode);
  if (fd < 0) return -errno;
  opened(fi, fd);
  return 0;
}
static int x_read(const char *path, char *buf, size_t n, off_t off, struct fuse_file_info *fi) {
  (void)path;
  trip(K_READ);
  if (refused(fi, n, off)) return -EINVAL;
  ssize_t r = pread((int)fi->fh, buf, n, off);
  return r < 0 ? -errno : (int)r;
}
static int x_write(const char *path, const char *buf, size_t n, off_t off, struct fuse_file_info *fi) {
  (void)path;
  trip(K_WRITE);
  if (refused(fi, n, off)) return -EINVAL;
  ssize_t r = pwrite((int)fi->fh, buf, n, off);
  return r < 0 ? -errno : (int)r;
}
static int x_release(const char *path, struct fuse_file_info *fi) {
  (void)path;
  trip(K_OTHER);
  if (release_us > 0) {
    struct timespec t = {release_us / 1000000, (release_us % 1000000) * 1000};
    nanosleep(&t, NULL);
  }
  owners_release(fi->fh);
  close((int)fi->fh);
  return 0;
}
/* True when the process is on its way out (its files being closed). */
static int exiting(pid_t pid) {
  char name[64], buf[1024];
  snprintf(name, sizeof name, "/proc/%d/stat", (int)pid);
  FILE *f = fopen(name, "r");
  if (!f) return 1;
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  buf[n] = 0;
  char *p = strrchr(buf, ')');
  unsigned long flags = 0;
  if (!p || sscanf(p + 1, " %*c %*d %*d %*d %*d %*d %lu", &flags) != 1) return 0;
  return (flags & 0x4) != 0; /* PF_EXITING */
}

/* A process closing its files at its end lets go of the locks it alone took
 * through this handle at once, as a client tells the server at the close.
 * (The kernel tells this file system of the last close of an open file only
 * later, and the next process to try would find them held.) */
static int x_flush(const char *path, struct fuse_file_info *fi) {
  (void)path;
  trip(K_OTHER);
  pid_t pid = fuse_get_context()->pid;
  if (pid <= 0 || !exiting(pid)) return 0;
  pthread_mutex_lock(&owners_m);
  for (struct owner_fd *o = owners; o; o = o->next) {
    int mine = o->locker == pid;
    for (int i = 0; mine && i < o->nfh; i++) mine = o->fhs[i] == fi->fh;
    if (!mine || o->nfh == 0) continue;
    struct flock all = {.l_type = F_UNLCK, .l_whence = SEEK_SET};
    fcntl(o->fd, F_OFD_SETLK, &all);
  }
  pthread_mutex_unlock(&owners_m);
  return 0;
}
static int x_fsync(const char *path, int ds, struct fuse_file_info *fi) {
  (void)path;
  trip(K_FSYNC);
  int r = ds ? fdatasync((int)fi->fh) : fsync((int)fi->fh);
  return r < 0 ? -errno : 0;
}
static int x_truncate(const char *path, off_t size, struct fuse_file_info *fi) {
  trip(K_TRUNC);
  int r = fi ? ftruncate((int)fi->fh, size) : ({ P(p); truncate(p, size); });
  return r < 0 ? -errno : 0;
}
static int x_unlink(const char *path) { trip(K_UNLINK); P(p); return unlink(p) < 0 ? -errno : 0; }
static int x_rmdir(const char *path) { trip(K_OTHER); P(p); return rmdir(p) < 0 ? -errno : 0; }
static int x_mkdir(const char *path, mode_t m) { trip(K_MKDIR); P(p); return mkdir(p, m) < 0 ? -errno : 0; }
static int x_rename(const char *from, const char *to, unsigned int flags) {
  trip(K_RENAME);
  char a[4096], b[4096];
  full(a, from); full(b, to);
  return renameat2(AT_FDCWD, a, AT_FDCWD, b, flags) < 0 ? -errno : 0;
}
static int x_chmod(const char *path, mode_t m, struct fuse_file_info *fi) {
  trip(K_OTHER);
  int r = fi ? fchmod((int)fi->fh, m) : ({ P(p); chmod(p, m); });
  return r < 0 ? -errno : 0;
}
static int x_utimens(const char *path, const struct timespec tv[2], struct fuse_file_info *fi) {
  trip(K_OTHER);
  int r = fi ? futimens((int)fi->fh, tv) : ({ P(p); utimensat(AT_FDCWD, p, tv, AT_SYMLINK_NOFOLLOW); });
  return r < 0 ? -errno : 0;
}
static int x_access(const char *path, int mask) { trip(K_OTHER); P(p); return access(p, mask) < 0 ? -errno : 0; }
static int x_statfs(const char *path, struct statvfs *s) {
  (void)path;
  trip(K_OTHER);
  return statvfs(src, s) < 0 ? -errno : 0;
}
static int x_fallocate(const char *path, int mode, off_t off, off_t len, struct fuse_file_info *fi) {
  (void)path; trip(K_OTHER); return fallocate((int)fi->fh, mode, off, len) < 0 ? -errno : 0;
}
static void *x_init(struct fuse_conn_info *c, struct fuse_config *cfg) {
  (void)c;
  cfg->use_ino = 1;
  cfg->direct_io = all_direct;
  cfg->auto_cache = !all_direct;  /* pages kept while the file's time and size stay */
  cfg->ac_attr_timeout_set = 1;
  cfg->ac_attr_timeout = all_direct ? 0 : attr_s;
  cfg->attr_timeout = all_direct ? 0 : attr_s;
  cfg->entry_timeout = all_direct ? 0 : attr_s;
  cfg->negative_timeout = 0;
  return NULL;
}
static void x_destroy(void *d) {
  (void)d;
  const char *f = getenv("SHAREFS_STATS");
  FILE *o = f ? fopen(f, "w") : NULL;
  if (!o) return;
  long all = 0;
  for (int i = 0; i < K_N; i++) { fprintf(o, "%s %ld\n", names[i], (long)counts[i]); all += counts[i]; }
  fprintf(o, "all %ld\n", all);
  fclose(o);
}
static struct fuse_operations ops = {
    .getattr = x_getattr, .readdir = x_readdir, .open = x_open, .create = x_create, .read = x_read,
    .write = x_write, .release = x_release, .flush = x_flush, .fsync = x_fsync, .truncate = x_truncate,
    .unlink = x_unlink, .rmdir = x_rmdir, .mkdir = x_mkdir, .rename = x_rename, .chmod = x_chmod,
    .utimens = x_utimens, .access = x_access, .statfs = x_statfs, .fallocate = x_fallocate,
    .lock = x_lock, .flock = x_flock, .init = x_init, .destroy = x_destroy,
};

int main(int argc, char **argv) {
  if (argc < 3) { fprintf(stderr, "usage: sharefs SOURCE MOUNTPOINT [fuse options]\n"); return 2; }
  if (!realpath(argv[1], src)) { perror(argv[1]); return 2; }
  const char *w = getenv("SHAREFS_US");
  if (w) wait_us = atol(w);
  const char *a = getenv("SHAREFS_ATTR");
  if (a) attr_s = atof(a);
  const char *d = getenv("SHAREFS_DIRECT");
  all_direct = d && *d == '1';
  const char *al = getenv("SHAREFS_ALIGN");
  if (al) align = atol(al);
  const char *rl = getenv("SHAREFS_RELEASE_US");
  if (rl) release_us = atol(rl);
  if (all_direct) {
    /* one machine: its own kernel keeps the locks */
    ops.lock = NULL;
    ops.flock = NULL;
  }
  /* waits for locks hold a thread each: room for many waiters */
  char **args = calloc((size_t)argc + 3, sizeof *args);
  if (!args) return 2;
  int n = 0;
  args[n++] = argv[0];
  for (int i = 2; i < argc; i++) args[n++] = argv[i];
  args[n++] = "-omax_threads=256";
  args[n] = NULL;
  return fuse_main(n, args, &ops, NULL);
}
