// zantype --restore: the backups of --backup put back through the same
// guards as every write, and only where they differ from the disk in boot
// indicators and types; every other difference refused before anything is
// written, the dry run foreseeing the real run.
#include "e2e_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

using images::boot_sector;

namespace e2e {
namespace {

// Disk 0x80 of 16 entries: the active ZAN partition 1, read-only 2, an
// inactive ZAN partition 3 and read-only 10, an entry below the standard
// table.
boot_sector sixteen_first() {
  boot_sector s = boot_sector::sixteen_entries();
  s.set(1, {0x80, 0x04, 4096}).set(2, {0x00, 0x50, 2048}).set(3, {0x00, 0x01, 300});
  s.set(10, {0x00, 0x50, 64});
  return s;
}

std::vector<uint8_t> sector_of(const std::vector<uint8_t> &image) {
  return std::vector<uint8_t>(image.begin(), image.begin() + images::sector_size);
}

// The offsets of the boot indicators and types of the entries that the
// sector's layout marker lists.
std::set<size_t> role_offsets(const std::vector<uint8_t> &sector) {
  std::set<size_t> offsets;
  for (int k = 1; k <= images::marked_entries(sector.data()); ++k) {
    offsets.insert(images::entry_offset(k));
    offsets.insert(images::entry_offset(k) + 4);
  }
  return offsets;
}

// "0x0FD, 0x1C6 and 3 more": the differing offsets that are no role byte of
// the backup's, the first eight named; and how many there are.
std::string other_offsets(const std::vector<uint8_t> &disk, const std::vector<uint8_t> &backup,
                          int &count) {
  const std::set<size_t> roles = role_offsets(backup);
  std::string named;
  count = 0;
  for (size_t i = 0; i < images::sector_size; ++i) {
    if (disk[i] == backup[i] || roles.count(i) != 0)
      continue;
    if (count < 8) {
      char hex[16];
      snprintf(hex, sizeof hex, "%s0x%03zX", count == 0 ? "" : ", ", i);
      named += hex;
    }
    ++count;
  }
  if (count > 8)
    named += " and " + std::to_string(count - 8) + " more";
  return named;
}

// What a run did to one disk: its image before and after.
struct disk_files {
  std::string image, backup;
  std::vector<uint8_t> before; // the image before the restore
};

struct restore_case {
  const char *name;
  boot_sector first, second;
  // The run that makes the backups: --set ... with --backup; the disks then
  // hold what it made of them.
  std::vector<std::string> set;
  bool folder = false;   // --backup DIR/, --restore naming disk 0x80's file
  bool one_disk = false; // HD0 alone
  // Done to the disks and backups after the backup, before the restore.
  std::function<void(std::array<disk_files, 2> &)> meddle = nullptr;
  bool swapped = false; // HD0 and HD1 named the other way round
  int status = 0;
  // The boot line after a restore that went through.
  std::string boots = "partition 1";
  // Which disks' lines a refusal holds, in order: "differs", "missing",
  // "short", "long", "marker".
  std::vector<std::pair<int, std::string>> refused = {};
};

// Another program's change of one byte of the image after the backup.
std::function<void(std::array<disk_files, 2> &)> poke(int d, size_t offset, uint8_t value) {
  return [=](std::array<disk_files, 2> &f) {
    std::vector<uint8_t> bytes = images::read_file(f[d].image);
    bytes[offset] = value;
    ASSERT_TRUE(images::write_file(f[d].image, bytes));
  };
}

// The backup of disk d rewritten with `bytes`.
std::function<void(std::array<disk_files, 2> &)>
backup_becomes(int d, std::function<std::vector<uint8_t>(std::vector<uint8_t>)> change) {
  return [=](std::array<disk_files, 2> &f) {
    const std::vector<uint8_t> bytes = change(images::read_file(f[d].backup));
    unlink(f[d].backup.c_str());
    if (!bytes.empty()) {
      ASSERT_TRUE(images::write_file(f[d].backup, bytes));
    }
  };
}

const std::vector<restore_case> &restore_cases() {
  static const std::vector<restore_case> cases = {
      {"a ZAN move and a change of disk 0x81 undone",
       first_disk(),
       second_disk(),
       {"--set", "2=zan", "--demote-to", "w", "--set", "5=r"}},
      {"a change of disk 0x80 alone undone: disk 0x81 holds its backup",
       first_disk(),
       second_disk(),
       {"--set", "2=w"}},
      {"every disk holds its backup already", first_disk(), second_disk(), {"--set", "1=zan"}},
      {"16 entries: a type below the standard table",
       sixteen_first(),
       second_disk(),
       {"--set", "10=w", "--set", "3=r"}},
      {"HD0 alone", first_disk(), second_disk(), {"--set", "2=w"}, false, true},
      {"the backups of a folder, by disk 0x80's file",
       first_disk(),
       second_disk(),
       {"--set", "2=zan", "--demote-to", "r", "--set", "5=r"},
       true},
      {"the other disk's backups",
       first_disk(),
       second_disk(),
       {"--set", "2=w"},
       false,
       false,
       nullptr,
       true,
       2,
       "",
       {{0, "differs"}, {1, "differs"}}},
      {"another program changed boot code after the backup",
       first_disk(),
       second_disk(),
       {"--set", "2=w"},
       false,
       false,
       poke(0, 0x010, 0x90),
       false,
       2,
       "",
       {{0, "differs"}}},
      {"another program changed a sector count of disk 0x81 after the backup",
       first_disk(),
       second_disk(),
       {"--set", "5=r"},
       false,
       false,
       poke(1, images::entry_offset(1) + 12, 0x77),
       false,
       2,
       "",
       {{1, "differs"}}},
      {"a backup of the other layout",
       first_disk(),
       second_disk(),
       {"--set", "2=w"},
       false,
       false,
       backup_becomes(0,
                      [](std::vector<uint8_t> b) {
                        b[images::marker_offset + 1] = 0x60;
                        return b;
                      }),
       false,
       2,
       "",
       {{0, "differs"}}},
      {"a backup of no known layout",
       first_disk(),
       second_disk(),
       {"--set", "2=w"},
       false,
       false,
       backup_becomes(1,
                      [](std::vector<uint8_t> b) {
                        b[images::marker_offset] = 0x12;
                        return b;
                      }),
       false,
       2,
       "",
       {{1, "marker"}}},
      {"disk 0x81's backup missing",
       first_disk(),
       second_disk(),
       {"--set", "2=w"},
       false,
       false,
       backup_becomes(1, [](std::vector<uint8_t>) { return std::vector<uint8_t>(); }),
       false,
       2,
       "",
       {{1, "missing"}}},
      {"a short backup",
       first_disk(),
       second_disk(),
       {"--set", "2=w"},
       false,
       false,
       backup_becomes(0,
                      [](std::vector<uint8_t> b) {
                        b.resize(100);
                        return b;
                      }),
       false,
       2,
       "",
       {{0, "short"}}},
      {"a backup longer than a sector",
       first_disk(),
       second_disk(),
       {"--set", "2=w"},
       false,
       false,
       backup_becomes(0,
                      [](std::vector<uint8_t> b) {
                        b.push_back(0);
                        return b;
                      }),
       false,
       2,
       "",
       {{0, "long"}}},
  };
  return cases;
}

class Restore : public editor_run {
protected:
  // The disks of `c` as the backup run left them, and its backups; every
  // image's times set far back, so that any write shows in its mtime.
  std::array<disk_files, 2> prepare(const restore_case &c, std::string &value) {
    std::array<disk_files, 2> f;
    for (const char *name : {"hd0.img", "hd1.img", "events.log"})
      unlink(dir.path(name).c_str());
    const std::string folder = dir.path("backups");
    run_tool({"rm", "-rf", folder}, tool_output::none);
    for (const char *suffix : {"-0x80.bin", "-0x81.bin"})
      unlink((dir.path("before") + suffix).c_str());
    EXPECT_TRUE(images::write_image(hd0(), c.first));
    EXPECT_TRUE(images::write_image(hd1(), c.second));
    std::string backup = dir.path("before");
    if (c.folder) {
      EXPECT_EQ(mkdir(folder.c_str(), 0755), 0);
      backup = folder + "/";
    }
    std::vector<std::string> args = c.set;
    for (const std::string &a : {std::string("--backup"), backup, hd0(), hd1()})
      args.push_back(a);
    const time_t from = wall_clock_seconds();
    const run_result made = run_zantype(args, "", dir);
    EXPECT_EQ(made.exit_code, 0) << made.err;
    const std::array<std::string, 2> backups =
        made_backups(backup, {}, from, wall_clock_seconds(), made.pid);
    for (int d = 0; d < 2; ++d) {
      f[d].image = d == 0 ? hd0() : hd1();
      f[d].backup = backups[d];
    }
    value = c.folder ? backups[0] : backup;
    if (c.meddle)
      c.meddle(f);
    if (c.swapped)
      std::swap(f[0].image, f[1].image);
    for (disk_files &disk : f) {
      const timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
      EXPECT_EQ(utimensat(AT_FDCWD, disk.image.c_str(), long_ago, 0), 0);
      disk.before = images::read_file(disk.image, images::whole_file);
    }
    return f;
  }

  std::vector<std::string> restore_args(const restore_case &c, const std::string &value,
                                        const std::array<disk_files, 2> &f,
                                        std::vector<std::string> options) {
    for (const std::string &a :
         {std::string("--restore"), value, std::string("--log"), log(), f[0].image})
      options.push_back(a);
    if (!c.one_disk)
      options.push_back(f[1].image);
    return options;
  }

  std::string jq(const std::string &filter, const std::string &document) {
    const std::string path = dir.path("out.json");
    std::ofstream(path) << document;
    return run_tool({"jq", "-r", filter, path}, tool_output::out_and_err).output;
  }

  static time_t mtime_of(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mtime : -1;
  }

  // The refusal's line for disk d, as the test reads the files.
  static std::string refusal_line(int d, const std::string &kind, const disk_files &f) {
    const std::string lead = "zantype: disk 0x8" + std::to_string(d) + " (" + f.image + "): ";
    const std::string end = "; nothing was written\n";
    if (kind == "missing")
      return lead + "no backup " + f.backup + ": No such file or directory" + end;
    const std::vector<uint8_t> backup = images::read_file(f.backup, images::whole_file);
    if (kind == "short" || kind == "long")
      return lead + "backup " + f.backup + " is not a sector 0: it has " +
             std::to_string(backup.size()) + " bytes, not 512" + end;
    if (kind == "marker") {
      char marker[8];
      snprintf(marker, sizeof marker, "0x%02X%02X", backup[images::marker_offset + 1],
               backup[images::marker_offset]);
      return lead + "backup " + f.backup + " is not a ZAN disk's sector 0: its layout marker is " +
             marker + ", neither 0x55AA nor 0x60AA" + end;
    }
    int count = 0;
    const std::string offsets = other_offsets(sector_of(f.before), backup, count);
    return lead + "not restored from " + f.backup +
           ": the disk differs from it in more than boot indicators and types: " +
           std::to_string(count) + " other byte" + (count == 1 ? " differs" : "s differ") +
           ", at " + offsets + end;
  }
};

// Each case as a dry run, then as the real run: the dry run writes and logs
// nothing and prints the real run's document but for dry_run; the real run
// puts back exactly the role bytes that differ (the image is then the backup
// and the rest of the disk as it was), logs one line per disk written and
// touches no disk that holds its backup. A refusal writes nothing on either
// disk, prints no document and names each disk refused.
TEST_F(Restore, PutsBackTheRoleBytesOrNothing) {
  ASSERT_EQ(run_tool({"jq", "--version"}, tool_output::none).status, 0)
      << "jq is missing: tools/install-deps.sh installs it";
  ASSERT_EQ(run_tool({"cmp", "--version"}, tool_output::none).status, 0)
      << "cmp is missing: tools/install-deps.sh installs it";
  for (const restore_case &c : restore_cases()) {
    SCOPED_TRACE(c.name);
    std::string value;
    std::array<disk_files, 2> f = prepare(c, value);
    const int disks = c.one_disk ? 1 : 2;

    const run_result dry = run_zantype(restore_args(c, value, f, {"--dry-run", "--json"}), "", dir);
    ASSERT_TRUE(dry.exited);
    EXPECT_EQ(dry.exit_code, c.status) << dry.err;
    for (int d = 0; d < disks; ++d) {
      EXPECT_EQ(images::read_file(f[d].image, images::whole_file), f[d].before);
      EXPECT_EQ(mtime_of(f[d].image), 1000000000);
    }
    EXPECT_NE(access(log().c_str(), F_OK), 0) << "a dry run made the log";

    const run_result real = run_zantype(restore_args(c, value, f, {"--json"}), "", dir);
    ASSERT_TRUE(real.exited);
    EXPECT_EQ(real.exit_code, c.status) << real.err;
    if (c.status != 0) {
      std::string want;
      for (const auto &[d, kind] : c.refused)
        want += refusal_line(d, kind, f[d]);
      EXPECT_EQ(real.err, want);
      EXPECT_EQ(dry.err, want);
      EXPECT_EQ(real.out, "");
      EXPECT_EQ(dry.out, "");
      for (int d = 0; d < disks; ++d) {
        EXPECT_EQ(images::read_file(f[d].image, images::whole_file), f[d].before);
        EXPECT_EQ(mtime_of(f[d].image), 1000000000);
      }
      EXPECT_NE(access(log().c_str(), F_OK), 0) << "a refused restore made the log";
      continue;
    }
    EXPECT_EQ(real.err, "");
    EXPECT_EQ(jq("del(.dry_run)", dry.out), jq("del(.dry_run)", real.out));
    EXPECT_EQ(jq("[.format, .dry_run, .restore] | map(tostring) | join(\" \")", real.out),
              "1 false " + value + "\n");
    EXPECT_EQ(jq(".dry_run", dry.out), "true\n");
    // Per disk: the image, the backup, written, changed, each byte.
    std::string want_disks, want_bytes, want_log;
    int changed_bytes[2] = {0, 0};
    bool any = false;
    for (int d = 0; d < disks; ++d) {
      const std::vector<uint8_t> backup = images::read_file(f[d].backup, images::whole_file);
      ASSERT_EQ(backup.size(), images::sector_size);
      int n = 0;
      for (size_t i = 0; i < images::sector_size; ++i) {
        if (f[d].before[i] == backup[i])
          continue;
        EXPECT_EQ(role_offsets(backup).count(i), 1u) << "offset " << i;
        want_bytes += std::to_string(128 + d) + " " + std::to_string(i) + " " +
                      std::to_string(f[d].before[i]) + " " + std::to_string(backup[i]) + "\n";
        ++n;
      }
      const std::string changed = n > 0 ? "true" : "false";
      any = any || n > 0;
      want_disks += std::to_string(128 + d) + " " + f[d].image + " " + f[d].backup + " " + changed +
                    " " + changed + "\n";
      if (n > 0)
        want_log += "restore 0x8" + std::to_string(d) + " ok\n";
      changed_bytes[d] = n;
      // The image is the backup, then the rest of the disk as it was.
      const std::string expected = dir.path("expected.img");
      std::vector<uint8_t> whole = backup;
      whole.insert(whole.end(), f[d].before.begin() + images::sector_size, f[d].before.end());
      ASSERT_TRUE(images::write_file(expected, whole));
      EXPECT_EQ(run_tool({"cmp", expected, f[d].image}, tool_output::out_and_err).output, "");
      // A disk that held its backup was not written at all.
      if (n == 0) {
        EXPECT_EQ(mtime_of(f[d].image), 1000000000);
      }
    }
    EXPECT_EQ(jq(".disks[] | [.bios_number, .path, .backup, .written, .changed] | "
                 "map(tostring) | join(\" \")",
                 real.out),
              want_disks);
    EXPECT_EQ(jq(".disks[] | .bios_number as $d | .bytes[] | [$d, .offset, .old, .new] | "
                 "map(tostring) | join(\" \")",
                 real.out),
              want_bytes);
    EXPECT_EQ(jq("[.changed, .boots] | map(tostring) | join(\" \")", real.out),
              std::string(any ? "true" : "false") + " " + c.boots.substr(10) + "\n");
    EXPECT_EQ(logged_events(log(), {real.pid}), want_log);
    if (!any) {
      EXPECT_NE(access(log().c_str(), F_OK), 0) << "a restore that wrote nothing made the log";
    }

    // The same in words, on the disks as they were. A folder's backups are
    // found by either file's name.
    f = prepare(c, value);
    if (c.folder)
      value = f[1].backup;
    std::string want_text;
    for (int d = 0; d < disks; ++d) {
      const int n = changed_bytes[d];
      want_text += "disk 0x8" + std::to_string(d) + " (" + f[d].image + "): " +
                   (n > 0 ? "restored from " + f[d].backup + ", " + std::to_string(n) + " byte" +
                                (n == 1 ? "" : "s") + " changed\n"
                          : "holds its backup " + f[d].backup + " already (unchanged)\n");
    }
    const run_result text = run_zantype(restore_args(c, value, f, {}), "", dir);
    EXPECT_EQ(text.exit_code, 0);
    EXPECT_EQ(text.out, want_text + "disk 0x80 now boots " + c.boots + "\n");
  }
}

// A write that fails on its way to the disk (fsync here) is told as --set
// tells it, with the disk that holds its backup, in the document as the
// disk's error, and in the log: status 3.
TEST_F(Restore, FailedWriteIsTold) {
  const restore_case c = {"", first_disk(), second_disk(), {"--set", "2=w", "--set", "5=r"}};
  std::string value;
  const std::array<disk_files, 2> f = prepare(c, value);
  run_options options;
  options.fault = {"fsync", "error=EIO:when=1", {f[0].image}};
  const run_result r = run_zantype(restore_args(c, value, f, {"--json"}), "", dir, options);
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.err, "zantype: disk 0x80 (" + f[0].image +
                       "): the write of sector 0 failed: Input/output error; it may not hold the "
                       "changes\nzantype: disk 0x81 (" +
                       f[1].image + ") holds its backup " + f[1].backup + "\n");
  EXPECT_EQ(jq(".disks[] | [.bios_number, .written, .changed, .error] | map(tostring) | "
               "join(\" \")",
               r.out),
            "128 false false Input/output error\n129 true true null\n");
  EXPECT_EQ(logged_events(log(), {r.pid}), "restore 0x80 error\nrestore 0x81 ok\n");
}

// A disk whose sector 0 cannot be read is told by the reason its first
// read found, though a later look would read it whole; nothing is written.
TEST_F(Restore, UnreadableDiskIsToldAsItsFirstReadFound) {
  const restore_case c = {"", first_disk(), second_disk(), {"--set", "2=w", "--set", "5=r"}};
  const struct {
    const char *what;
    bool shorten; // disk 0x81 cut to 100 bytes after its backup
    bool first_read_fails;
    std::string reason;
  } cases[] = {
      {"first read fails", false, true, "Input/output error"},
      {"short image", true, false, "shorter than one sector (512 bytes)"},
  };
  for (const auto &u : cases) {
    SCOPED_TRACE(u.what);
    std::string value;
    const std::array<disk_files, 2> f = prepare(c, value);
    if (u.shorten) {
      ASSERT_EQ(truncate(f[1].image.c_str(), 100), 0);
    }
    const std::vector<uint8_t> before = images::read_file(f[1].image, images::whole_file);
    run_options options;
    if (u.first_read_fails)
      options.fault = {"pread64", "error=EIO:when=1", {f[1].image}};
    for (const char *dry : {"--dry-run", "--json"}) {
      const run_result r = run_zantype(restore_args(c, value, f, {dry}), "", dir, options);
      EXPECT_EQ(r.exit_code, 2);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "zantype: disk 0x81 (" + f[1].image + "): its sector 0 cannot be read: " +
                           u.reason + "; nothing was written\n");
    }
    EXPECT_EQ(images::read_file(f[0].image, images::whole_file), f[0].before);
    EXPECT_EQ(images::read_file(f[1].image, images::whole_file), before);
    EXPECT_NE(access(log().c_str(), F_OK), 0) << "a refused restore made the log";
  }
}

// An image another instance holds is waited for and then refused, as every
// run refuses it; an image that takes no write is foreseen, by the dry run
// too. Nothing is written either way.
TEST_F(Restore, LockedOrUnwritableImageIsRefused) {
  const restore_case c = {"", first_disk(), second_disk(), {"--set", "2=w", "--set", "5=r"}};
  std::string value;
  std::array<disk_files, 2> f = prepare(c, value);
  int keys = -1, out = -1;
  const pid_t other = start_zantype({f[0].image, f[1].image}, &keys, &out);
  ASSERT_GT(other, 0);
  std::string seen;
  // Its selection prompt is up: the image is open and locked.
  ASSERT_TRUE(read_until(out, "\x1b[14;64f", seen));
  const run_result locked = run_zantype(restore_args(c, value, f, {"--lock-wait", "0.2"}), "", dir);
  EXPECT_EQ(locked.exit_code, 2);
  EXPECT_EQ(locked.out, "");
  EXPECT_EQ(locked.err.rfind("zantype: " + f[0].image + " is locked by another program", 0), 0u)
      << locked.err;
  EXPECT_NE(locked.err.find("still after 0.2 seconds"), std::string::npos) << locked.err;
  close(keys);
  EXPECT_NE(wait_for_child(other, waiting::deadline_seconds), -1);
  close(out);
  for (const disk_files &disk : f)
    EXPECT_EQ(images::read_file(disk.image, images::whole_file), disk.before);
  EXPECT_NE(access(log().c_str(), F_OK), 0);

  if (geteuid() == 0 && run_tool({"setpriv", "--version"}, tool_output::none).status != 0) {
    std::printf("setpriv is missing: a read-only image not tried\n");
    return;
  }
  // Disk 0x80 alone, run as a user who may read the backup and the image
  // but not write the image; without a log, which that user could not make.
  ASSERT_EQ(chmod(f[0].image.c_str(), 0444), 0);
  ASSERT_EQ(chmod(f[0].backup.c_str(), 0644), 0);
  run_options unprivileged;
  unprivileged.unprivileged = true;
  for (const bool dry : {true, false}) {
    SCOPED_TRACE(dry ? "dry run" : "real run");
    std::vector<std::string> args = {"--json", "--restore", value, f[0].image};
    if (dry)
      args.insert(args.begin(), "--dry-run");
    const run_result r = run_zantype(args, "", dir, unprivileged);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "zantype: disk 0x80 (" + f[0].image +
                         ") could not be written: Permission denied" +
                         (dry ? "" : "; nothing was changed") + "\n");
    for (const disk_files &disk : f)
      EXPECT_EQ(images::read_file(disk.image, images::whole_file), disk.before);
  }
}

} // namespace
} // namespace e2e
