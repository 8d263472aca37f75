// The machine services the editor relies on: one operation per DOS or BIOS
// call. The editor core calls only these; each platform layer (dos, posix,
// sim) provides them. Nothing here may need a hosted library.
//
// Where each one is made (platform/sim/sim_machine.cpp makes all of them;
// on posix, machine/rehearsal.cpp makes the four that act on the machine
// through the real calls named here, or holds them during a rehearsal):
//   service               platform/dos        platform/posix
//   disk_transfer         bios_disk.cpp       disks/disk_images.cpp
//   guard_writes          bios_disk.cpp       disks/disk_images.cpp
//   disk_sector_units     bios_disk.cpp       disks/disk_images.cpp
//   receive_control_data  control_data.cpp    machine/machine_services.cpp
//   send_control_data     control_data.cpp    machine/machine_services.cpp
//   get_extended_error    extended_error.cpp  machine/machine_services.cpp
//   console_out           console.cpp         terminal/console.cpp
//   console_in            console.cpp         terminal/console.cpp
//   restart_machine       restart.cpp         machine/machine_services.cpp
//
// console_in does not return at the end of input: once the keys have run
// out (a redirected file or pipe at its end, a closed terminal) the program
// ends there with status 1 and writes nothing more. The editor therefore
// never sees an "end" key and needs no path for one. (On the sim machine
// the run ends there and the test that ran it is told so.)
#pragma once

#include <stdint.h>

// The BIOS hard disks the editor uses, and their sector.
constexpr uint8_t first_disk = 0x80;
constexpr uint8_t second_disk = 0x81;
constexpr uint16_t sector_size = 512;

// BIOS disk functions (AH of INT 13h).
constexpr uint8_t op_read = 2;  // read sectors
constexpr uint8_t op_write = 3; // write sectors

// One BIOS disk call (INT 13h) as the caller sees it.
struct disk_status {
  uint16_t ax; // 0: success; any other value is the device-error code
  bool carry;  // the carry flag as the call left it
};

// Reads (op_read) or writes (op_write) cylinder 0, head 0, sector 1 of BIOS
// hard disk `drive` (first_disk or second_disk) from or into the
// sector_size bytes at `image`.
disk_status disk_transfer(uint8_t op, uint8_t drive, uint8_t *image);

// The logical sector of BIOS hard disk `drive`, in units of 512 bytes: 1
// for 512-byte sectors, 2, 4 or 8 for 1024, 2048 or 4096 (a power of two up
// to 128). The sector counts of the disk's partition entries are in these
// sectors; sector 0's first 512 bytes hold the entries whatever its size.
// A PC's BIOS reports it as the bytes per sector of INT 13h AH=48h; the DOS
// program keeps to the 512-byte sectors it transfers and answers 1.
uint8_t disk_sector_units(uint8_t drive);

// IOCTL receive control data (INT 21h AX=4404h) from block device `drive`
// (1 = A: .. 26 = Z:). Returns the carry flag: true means refused, and then
// `reply` is left as it was.
bool receive_control_data(uint8_t drive, uint8_t *reply, uint16_t count);

// IOCTL send control data (INT 21h AX=4405h). Nothing of the outcome is used.
void send_control_data(uint8_t drive, const uint8_t *data, uint16_t count);

// Get extended error (INT 21h AH=59h): AX, BH, BL and CH.
struct extended_error {
  uint16_t code;       // AX
  uint8_t error_class; // BH
  uint8_t action;      // BL
  uint8_t locus;       // CH
};
extended_error get_extended_error();

// Direct console output (INT 21h AH=06h) of one character 0x00..0x7F.
void console_out(uint8_t c);

// Direct console input without echo (INT 21h AH=07h): waits for one key byte.
// An extended key arrives as 0x00, then its scan code on the next call.
uint8_t console_in();

// Brackets the disk writes of one write-back (on, then off). A PC needs
// nothing here; the hosted program holds back the signals that would end it
// between the writes of disk 0x80 and 0x81.
void guard_writes(bool on);

// Bootstrap loader (INT 19h). On a PC it does not return.
void restart_machine();
