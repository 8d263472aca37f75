#include "platform/posix/disks/error_codes.h"

#include <errno.h>

namespace {

// Device-error codes (AX) and the DOS extended error codes that match them:
// the extended code of device error n is 19 + n.
constexpr uint16_t unknown_unit = 1;
constexpr uint16_t not_ready = 2;
constexpr uint16_t unknown_media = 7;
constexpr uint16_t seek_error = 6;
constexpr uint16_t sector_not_found = 8;
constexpr uint16_t write_fault = 10;
constexpr uint16_t read_fault = 11;
constexpr uint16_t general_failure = 12;

// Error classes (BH).
constexpr uint8_t out_of_resource = 1;
constexpr uint8_t temporary_situation = 2;
constexpr uint8_t authorization = 3;
constexpr uint8_t hardware_failure = 5;
constexpr uint8_t not_found = 8;
constexpr uint8_t locked = 10;
constexpr uint8_t bad_format = 9;
constexpr uint8_t media_error = 11;
constexpr uint8_t unknown_class = 13;

// Suggested actions (BL).
constexpr uint8_t delayed_retry = 2;
constexpr uint8_t abort_after_cleanup = 4;
constexpr uint8_t retry_after_intervention = 7;

// Locus (CH): every failure here is one of a block device.
constexpr uint8_t block_device = 2;

disk_failure make(uint16_t code, uint8_t error_class, uint8_t action) {
  return disk_failure{
      code, extended_error{static_cast<uint16_t>(19 + code), error_class, action, block_device}};
}

} // namespace

disk_failure failure_from_errno(int err, transfer_kind kind) {
  const bool writing = kind == transfer_kind::write;
  switch (err) {
  case ENOENT:
  case ENOTDIR:
  case ENXIO:
  case ENODEV:
  case ENOMEDIUM:
  case ELOOP:
  case ENAMETOOLONG:
    // Nothing there to read: the drive has no medium.
    return make(not_ready, not_found, retry_after_intervention);
  case EBUSY:
  case EAGAIN:
    return make(not_ready, temporary_situation, delayed_retry);
  case EACCES:
  case EPERM:
  case EROFS:
    // Code 0 (write-protected) would read as success, so a refused write is a
    // write fault.
    return make(writing ? write_fault : read_fault, authorization, abort_after_cleanup);
  case EISDIR:
    return unknown_media_failure();
  case ESPIPE:
  case EINVAL:
    return make(seek_error, media_error, abort_after_cleanup);
  case EIO:
    return make(writing ? write_fault : read_fault, hardware_failure, abort_after_cleanup);
  case ENOSPC:
  case EDQUOT:
  case EFBIG:
    return make(writing ? write_fault : read_fault, out_of_resource, abort_after_cleanup);
  default:
    return make(general_failure, unknown_class, abort_after_cleanup);
  }
}

disk_failure failure_of(const disk_refusal &r, transfer_kind kind) {
  switch (r.what) {
  case disk_refusal::kind::not_a_disk:
    return unknown_media_failure();
  case disk_refusal::kind::short_image:
    return short_image_failure();
  default:
    return failure_from_errno(r.error, kind);
  }
}

disk_failure unknown_media_failure() {
  return make(unknown_media, bad_format, abort_after_cleanup);
}

disk_failure short_image_failure() {
  return make(sector_not_found, media_error, abort_after_cleanup);
}

disk_failure refused_write_failure() {
  return make(general_failure, locked, retry_after_intervention);
}

disk_failure no_image_failure() { return make(unknown_unit, not_found, abort_after_cleanup); }
