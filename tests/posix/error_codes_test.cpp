// The device-error code and extended error a failed image transfer gives.
#include "platform/posix/disks/error_codes.h"

#include <errno.h>
#include <gtest/gtest.h>

namespace {

TEST(ErrorCodes, HostErrorsBecomeDiskErrors) {
  const auto on_read = [](int err) { return failure_from_errno(err, transfer_kind::read); };
  const auto on_write = [](int err) { return failure_from_errno(err, transfer_kind::write); };
  const struct {
    const char *what;
    disk_failure failure;
    uint16_t code;
    uint16_t extended;
    uint8_t error_class, action;
  } cases[] = {
      {"ENOENT", on_read(ENOENT), 2, 21, 8, 7},
      {"ENXIO", on_read(ENXIO), 2, 21, 8, 7},
      {"EBUSY", on_write(EBUSY), 2, 21, 2, 2},
      {"EACCES on read", on_read(EACCES), 11, 30, 3, 4},
      {"EACCES on write", on_write(EACCES), 10, 29, 3, 4},
      {"EROFS", on_write(EROFS), 10, 29, 3, 4},
      {"EISDIR", on_read(EISDIR), 7, 26, 9, 4},
      {"ESPIPE", on_read(ESPIPE), 6, 25, 11, 4},
      {"EIO on read", on_read(EIO), 11, 30, 5, 4},
      {"EIO on write", on_write(EIO), 10, 29, 5, 4},
      {"ENOSPC", on_write(ENOSPC), 10, 29, 1, 4},
      {"EMFILE", on_read(EMFILE), 12, 31, 13, 4},
      {"short image", short_image_failure(), 8, 27, 11, 4},
      {"no image", no_image_failure(), 1, 20, 8, 4},
      {"unknown media", unknown_media_failure(), 7, 26, 9, 4},
      // A write the program refused itself: a general failure of a locked
      // resource, to be tried again once someone has looked.
      {"refused write", refused_write_failure(), 12, 31, 10, 7},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.failure.device_code, c.code);
    EXPECT_EQ(c.failure.extended.code, c.extended);
    EXPECT_EQ(c.failure.extended.error_class, c.error_class);
    EXPECT_EQ(c.failure.extended.action, c.action);
    EXPECT_EQ(c.failure.extended.locus, 2);
  }
}

// 0 is success to the editor: no failure may come out as 0, and every code
// has one of the 13 device-error texts.
TEST(ErrorCodes, NoFailureReadsAsSuccess) {
  for (int err = 1; err < 140; ++err) {
    for (transfer_kind kind : {transfer_kind::read, transfer_kind::write}) {
      SCOPED_TRACE(::testing::Message()
                   << "errno " << err << (kind == transfer_kind::read ? " on read" : " on write"));
      const disk_failure f = failure_from_errno(err, kind);
      EXPECT_GE(f.device_code, 1);
      EXPECT_LE(f.device_code, 12);
      EXPECT_EQ(f.extended.code, f.device_code + 19);
    }
  }
}

} // namespace
