// The device-error code and extended error a failed image transfer gives.
#include "platform/posix/disks/error_codes.h"

#include <errno.h>
#include <gtest/gtest.h>

namespace {

TEST(ErrorCodes, HostErrorsBecomeDiskErrors) {
  const struct {
    int err;
    transfer_kind kind;
    uint16_t code;
    uint16_t extended;
    uint8_t error_class, action;
  } cases[] = {
      {ENOENT, transfer_kind::read, 2, 21, 8, 7},   {ENXIO, transfer_kind::read, 2, 21, 8, 7},
      {EBUSY, transfer_kind::write, 2, 21, 2, 2},   {EACCES, transfer_kind::read, 11, 30, 3, 4},
      {EACCES, transfer_kind::write, 10, 29, 3, 4}, {EROFS, transfer_kind::write, 10, 29, 3, 4},
      {EISDIR, transfer_kind::read, 7, 26, 9, 4},   {ESPIPE, transfer_kind::read, 6, 25, 11, 4},
      {EIO, transfer_kind::read, 11, 30, 5, 4},     {EIO, transfer_kind::write, 10, 29, 5, 4},
      {ENOSPC, transfer_kind::write, 10, 29, 1, 4}, {EMFILE, transfer_kind::read, 12, 31, 13, 4},
  };
  for (const auto &c : cases) {
    const disk_failure f = failure_from_errno(c.err, c.kind);
    SCOPED_TRACE(c.err);
    EXPECT_EQ(f.device_code, c.code);
    EXPECT_EQ(f.extended.code, c.extended);
    EXPECT_EQ(f.extended.error_class, c.error_class);
    EXPECT_EQ(f.extended.action, c.action);
    EXPECT_EQ(f.extended.locus, 2);
  }
  EXPECT_EQ(short_image_failure().device_code, 8);
  EXPECT_EQ(short_image_failure().extended.code, 27);
  EXPECT_EQ(no_image_failure().device_code, 1);
  EXPECT_EQ(no_image_failure().extended.code, 20);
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
